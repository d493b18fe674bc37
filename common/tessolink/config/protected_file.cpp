// File protection over a key material: private copies in, temporary file and rename out.
#include "common/tessolink/config/protected_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/paths.h"

namespace tessolink::config {
namespace {

constexpr size_t kHeaderSize = 1 + kEntropySize;
constexpr uint64_t kLargestFile = 0xFFFFFFFEull;  // 2^32 - 2

// The bytes of a file, wiped when they go.
struct Content {
    std::vector<BYTE> bytes;
    ~Content() { standin::WipeMemory(bytes.data(), bytes.size()); }
};

bool ReadFile(const std::string& path, size_t minimum, Content& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) >= minimum &&
              static_cast<uint64_t>(info.st_size) <= kLargestFile;
    if (ok) {
        out.bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < out.bytes.size()) {
            ssize_t n = read(fd, out.bytes.data() + done, out.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ok = done == out.bytes.size();
    }
    close(fd);
    return ok;
}

// The new content under a temporary name beside the file, then renamed over it: the file is either all old
// or all new. The file keeps its permissions.
bool ReplaceFile(const std::string& path, const BYTE* data, size_t size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    const std::string temporary = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(gettid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool MapName(const WCHAR* name, std::string& path) {
    return name != nullptr && standin::MapWindowsPath(std::u16string_view(name), path) == 0;
}

bool Mask(KeyMaterial& material, BYTE* data, size_t size) {
    return material.maskTableReady && XorWithProtectedKey(data, size, material.maskTable.data(), kMaskTableSize);
}

DWORD FlagsOf(BYTE scope) { return scope != 0 ? CRYPTPROTECT_UI_FORBIDDEN : CRYPTPROTECT_LOCAL_MACHINE; }

}  // namespace

int MaskFileWith(KeyMaterial& material, const WCHAR* name) {
    std::string path;
    Content content;
    if (!MapName(name, path) || !ReadFile(path, 1, content)) return -1;
    if (!Mask(material, content.bytes.data(), content.bytes.size())) return -1;
    return ReplaceFile(path, content.bytes.data(), content.bytes.size()) ? 0 : -1;
}

int ProtectFileWith(KeyMaterial& material, const WCHAR* name, BYTE scope, const DATA_BLOB* entropy) {
    std::string path;
    Content content;
    if (entropy == nullptr || entropy->pbData == nullptr || entropy->cbData != kEntropySize || !MapName(name, path) ||
        !ReadFile(path, 1, content)) {
        return -1;
    }
    DATA_BLOB in{static_cast<DWORD>(content.bytes.size()), content.bytes.data()};
    DATA_BLOB extra = *entropy;
    DATA_BLOB sealed{};
    if (!CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, FlagsOf(scope), &sealed)) return -1;
    Content protectedContent;
    protectedContent.bytes.resize(kHeaderSize + sealed.cbData);
    protectedContent.bytes[0] = scope;
    std::memcpy(protectedContent.bytes.data() + 1, entropy->pbData, kEntropySize);
    std::memcpy(protectedContent.bytes.data() + kHeaderSize, sealed.pbData, sealed.cbData);
    standin::WipeMemory(sealed.pbData, sealed.cbData);
    LocalFree(sealed.pbData);
    if (!Mask(material, protectedContent.bytes.data(), protectedContent.bytes.size())) return -2;
    return ReplaceFile(path, protectedContent.bytes.data(), protectedContent.bytes.size()) ? 0 : -2;
}

int ProtectFileScopeWith(KeyMaterial& material, const WCHAR* name, bool machine) {
    KeyBuffer entropy{};
    KeyBuffer& salt = machine ? material.machineSalt : material.userSalt;
    KeyBuffer& key = machine ? material.machineKey : material.userKey;
    if (!material.buffersProtected ||
        !DeriveHkdfKeyIv(key.data(), kKeyBufferSize, salt.data(), kKeyBufferSize, entropy.data(), kEntropySize)) {
        return -1;
    }
    const DATA_BLOB blob{static_cast<DWORD>(kEntropySize), entropy.data()};
    const int result = ProtectFileWith(material, name, machine ? 0 : 1, &blob);
    standin::WipeMemory(entropy.data(), entropy.size());
    return result;
}

int UnprotectFileWith(KeyMaterial& material, const WCHAR* name) {
    std::string path;
    Content content;
    if (!MapName(name, path) || !ReadFile(path, kHeaderSize, content)) return -1;
    // Unmasked in the private copy only: on any failure the file keeps its protected, masked content.
    if (!Mask(material, content.bytes.data(), content.bytes.size())) return -1;
    DATA_BLOB in{static_cast<DWORD>(content.bytes.size() - kHeaderSize), content.bytes.data() + kHeaderSize};
    DATA_BLOB entropy{static_cast<DWORD>(kEntropySize), content.bytes.data() + 1};
    DATA_BLOB plain{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, FlagsOf(content.bytes[0]), &plain)) return -1;
    const bool written = ReplaceFile(path, plain.pbData, plain.cbData);
    standin::WipeMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return written ? 0 : -1;
}

}  // namespace tessolink::config
