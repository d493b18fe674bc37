// File protection over a key material: private copies in, temporary file and rename out.
#include "common/tessolink/config/protected_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/runtime/whole_file.h"
#include "platform/crt/wipe_memory.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace tessolink::config {
namespace {

// 65 bytes: the scope at offset 0, the entropy at 1 to 64, the DPAPI blob from 65.
constexpr size_t kHeaderSize = 1 + kEntropySize;
// Keeps the content size within the DWORD of a DATA_BLOB, so the casts below lose nothing.
constexpr uint64_t kLargestFile = 0xFFFFFFFEull;  // 2^32 - 2

// The bytes of a file, wiped when they go.
struct Content {
    std::vector<BYTE> bytes;
    ~Content() { standin::WipeMemory(bytes.data(), bytes.size()); }
};

// `minimum` lets each caller refuse a file too short for its own layout before touching any byte.
bool ReadPrivateCopy(const WCHAR* name, size_t minimum, Content& out) {
    return name != nullptr && runtime::ReadWholeFile(name, minimum, kLargestFile, out.bytes) == ERROR_SUCCESS;
}

// The new content under a temporary name beside the file, then put in its place: the file is either all
// old or all new, and keeps its permissions.
bool ReplaceContent(const WCHAR* name, const BYTE* data, size_t size) {
    const std::u16string path(name);
    // ReplaceFileW needs an existing target, so a missing file is refused before a temporary one
    // is written.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const std::u16string temporary = runtime::TemporaryNameBeside(path);
    if (runtime::WriteNewFile(temporary, data, size) != ERROR_SUCCESS) return false;
    if (ReplaceFileW(path.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)) return true;
    // After an unprotect the temporary file holds plaintext, so it must not stay behind when the
    // replacement fails.
    DeleteFileW(temporary.c_str());
    return false;
}

// XOR undoes itself, so the same call masks and unmasks. The table repeats every 128 bytes: byte
// 128 meets table byte 0 again.
bool Mask(KeyMaterial& material, BYTE* data, size_t size) {
    return material.maskTableReady && XorWithProtectedKey(data, size, material.maskTable.data(), kMaskTableSize);
}

DWORD FlagsOf(BYTE scope) { return scope != 0 ? CRYPTPROTECT_UI_FORBIDDEN : CRYPTPROTECT_LOCAL_MACHINE; }

}  // namespace

// A second run restores the original content. An empty file gives -1.
int MaskFileWith(KeyMaterial& material, const WCHAR* name) {
    Content content;
    if (!ReadPrivateCopy(name, 1, content)) return -1;
    if (!Mask(material, content.bytes.data(), content.bytes.size())) return -1;
    return ReplaceContent(name, content.bytes.data(), content.bytes.size()) ? 0 : -1;
}

int ProtectFileWith(KeyMaterial& material, const WCHAR* name, BYTE scope, const DATA_BLOB* entropy) {
    Content content;
    // The size test must come before the copy into the header, which reads exactly 64 bytes from
    // `pbData`.
    if (entropy == nullptr || entropy->pbData == nullptr || entropy->cbData != kEntropySize ||
        !ReadPrivateCopy(name, 1, content)) {
        return -1;
    }
    DATA_BLOB in{static_cast<DWORD>(content.bytes.size()), content.bytes.data()};
    DATA_BLOB extra = *entropy;
    DATA_BLOB sealed{};
    if (!CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, FlagsOf(scope), &sealed)) return -1;
    Content protectedContent;
    // Sized once while still empty, so no reallocation leaves an unwiped copy behind.
    protectedContent.bytes.resize(kHeaderSize + sealed.cbData);
    protectedContent.bytes[0] = scope;
    std::memcpy(protectedContent.bytes.data() + 1, entropy->pbData, kEntropySize);
    std::memcpy(protectedContent.bytes.data() + kHeaderSize, sealed.pbData, sealed.cbData);
    standin::WipeMemory(sealed.pbData, sealed.cbData);
    // DPAPI allocates its output with LocalAlloc, so it is released with LocalFree.
    LocalFree(sealed.pbData);
    // One mask runs over the whole layout, so the blob's first byte meets table byte 65.
    // UnprotectFileWith has to unmask in one piece as well.
    if (!Mask(material, protectedContent.bytes.data(), protectedContent.bytes.size())) return -2;
    return ReplaceContent(name, protectedContent.bytes.data(), protectedContent.bytes.size()) ? 0 : -2;
}

int ProtectFileScopeWith(KeyMaterial& material, const WCHAR* name, bool machine) {
    KeyBuffer entropy{};
    KeyBuffer& salt = machine ? material.machineSalt : material.userSalt;
    KeyBuffer& key = machine ? material.machineKey : material.userKey;
    // Each derivation moves the salt on, so this entropy cannot be derived again later; that is
    // why it is stored in the file's header.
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
    Content content;
    // At least 65 bytes, so the subtraction for the blob's size cannot wrap.
    if (!ReadPrivateCopy(name, kHeaderSize, content)) return -1;
    // Unmasked in the private copy only: on any failure the file keeps its protected, masked content.
    if (!Mask(material, content.bytes.data(), content.bytes.size())) return -1;
    DATA_BLOB in{static_cast<DWORD>(content.bytes.size() - kHeaderSize), content.bytes.data() + kHeaderSize};
    DATA_BLOB entropy{static_cast<DWORD>(kEntropySize), content.bytes.data() + 1};
    DATA_BLOB plain{};
    // The scope comes from the file's own first byte, so the caller need not know it.
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, FlagsOf(content.bytes[0]), &plain)) return -1;
    const bool written = ReplaceContent(name, plain.pbData, plain.cbData);
    standin::WipeMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return written ? 0 : -1;
}

}  // namespace tessolink::config
