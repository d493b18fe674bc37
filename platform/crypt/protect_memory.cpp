/*
 * Enciphers or deciphers a caller's buffer in place with AES-256-CBC; the two exported functions
 * differ only in the direction they pass to Transform. The flags choose the key: one held only in
 * this process's memory, or one read from a file that all processes share during a boot. Both keys
 * are cached after first use. The process key and the cipher keep a failed first attempt, while
 * the boot key is tried again on the next call.
 */
#include "platform/crypt/protect_memory.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/crt/wipe_memory.h"
#include "platform/crypt/private_crypto.h"
#include "platform/win32/atomic_file.h"
#include "platform/win32/errors.h"
#include "platform/win32/root.h"

namespace standin {
namespace {

constexpr size_t kKeySize = 32;
using MemoryKey = std::array<unsigned char, kKeySize>;

// Whatever providers the library sets up in the default context never take AES away from the stand-in.
const EVP_CIPHER* Cipher() {
    static EVP_CIPHER* cipher = PrivateCryptoContext() != nullptr
                                    ? EVP_CIPHER_fetch(PrivateCryptoContext(), "AES-256-CBC", nullptr)
                                    : nullptr;
    return cipher;
}

// Made once and never written to disk, so what it protects cannot be unprotected after the process
// ends. If the kernel gives no random bytes, the empty result stays and later calls fail too.
const std::optional<MemoryKey>& ProcessKey() {
    static const std::optional<MemoryKey> key = []() -> std::optional<MemoryKey> {
        MemoryKey made{};
        if (!KernelRandom(made.data(), made.size())) return std::nullopt;
        return made;
    }();
    return key;
}

// The id becomes part of a file name, so only lowercase hex digits and dashes pass. When it cannot
// be read, a fixed name takes its place, and the key file is then no longer tied to one boot.
std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    std::string clean;
    for (char c : id) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') clean += c;
    }
    return clean.empty() ? "unknown-boot" : clean;
}

bool ReadKeyFile(const std::string& path, MemoryKey& key) { return ReadExactFile(path, key.data(), key.size()); }

// Two processes racing end up with one key.
bool CreateKeyFile(const std::string& path) {
    MemoryKey key{};
    if (!KernelRandom(key.data(), key.size())) return false;
    const bool created = CreateFileOnce(path, key.data(), key.size(), 0644);  // every process of the machine reads it
    WipeMemory(key.data(), key.size());
    return created;
}

std::optional<MemoryKey> LoadBootKey() {
    const std::string path = CrossProcessMemoryKeyPath();
    MemoryKey key{};
    if (ReadKeyFile(path, key)) return key;
    // The file is read back even after a successful creation, so a process that lost the race uses
    // the winner's key and not its own.
    if (!CreateKeyFile(path) || !ReadKeyFile(path, key)) {
        std::fprintf(stderr, "crypt: cannot create or read the cross-process memory key %s\n", path.c_str());
        return std::nullopt;
    }
    return key;
}

const std::optional<MemoryKey>& BootKey() {
    static std::mutex lock;
    static std::optional<MemoryKey> key;
    std::lock_guard<std::mutex> guard(lock);
    // Once loaded, the key is not replaced, so the returned reference keeps its value after the
    // lock is released.
    if (!key) key = LoadBootKey();  // retried until it works: a later call may find the root writable
    return key;
}

BOOL Transform(LPVOID data, DWORD size, DWORD flags, bool encrypt) {
    // Without padding, CBC can take only whole blocks: 32 bytes pass, while 24 and 0 are refused.
    // The flags are compared as exact values, not as bits.
    if (data == nullptr || size == 0 || size % CRYPTPROTECTMEMORY_BLOCK_SIZE != 0 ||
        (flags != CRYPTPROTECTMEMORY_SAME_PROCESS && flags != CRYPTPROTECTMEMORY_CROSS_PROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::optional<MemoryKey>& key = flags == CRYPTPROTECTMEMORY_CROSS_PROCESS ? BootKey() : ProcessKey();
    const EVP_CIPHER* cipher = Cipher();
    if (!key || cipher == nullptr) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    // A fixed IV: the result must not depend on where the buffer lives or on anything but its bytes.
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    auto* bytes = static_cast<unsigned char*>(data);
    int produced = 0;
    // Padding is on by default and would add a block, so it is turned off to keep the length.
    // Input and output are the same pointer, which EVP allows when they coincide exactly.
    bool ok = context != nullptr && EVP_CipherInit_ex2(context, cipher, key->data(), iv, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
              EVP_CipherUpdate(context, bytes, &produced, bytes, static_cast<int>(size)) == 1 &&
              produced == static_cast<int>(size);
    int tail = 0;
    // With whole blocks and no padding, nothing may be left over for the final step.
    ok = ok && EVP_CipherFinal_ex(context, bytes + produced, &tail) == 1 && tail == 0;
    EVP_CIPHER_CTX_free(context);
    if (!ok) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace

// The boot id in the name gives each boot its own key file, so after a restart the old key is no
// longer picked up.
std::string CrossProcessMemoryKeyPath() { return RootPath("crypt/memory_key_" + BootId() + ".bin", true); }

}  // namespace standin

extern "C" BOOL CryptProtectMemory(LPVOID data, DWORD size, DWORD flags) {
    return standin::Transform(data, size, flags, true);
}

extern "C" BOOL CryptUnprotectMemory(LPVOID data, DWORD size, DWORD flags) {
    return standin::Transform(data, size, flags, false);
}
