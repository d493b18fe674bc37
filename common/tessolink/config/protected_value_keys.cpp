// The key material of the protected values: the mask table and the machine and user salt and key.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/tessolink/config/key_material_setting.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/protected_value_internal.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/runtime/startup.h"
#include "platform/crt/wipe_memory.h"
#include "platform/crypt/private_crypto.h"
#include "platform/crypt/protect_memory.h"
#include "platform/win32/system_time.h"

namespace tessolink::config {
namespace {

// Keeps one process-wide block of key material, fills it at startup, wipes it at cleanup, and does
// the HKDF and XOR work on protected buffers. BuildKeyMaterial restores the mask table and builds
// the key buffers, and the startup function turns its problem text into a recorded failure.
// DeriveHkdfKeyIv and XorWithProtectedKey open the buffers their caller passes, use them and close
// them again. One mutex covers the build, the cleanup and both of these uses; std::mutex is not
// recursive, so a thread that already holds it must not call them.
constexpr char16_t kClientKey[] = u"software\\Talmora\\KesvaClient";
// Four bytes without a terminating zero, so sizeof gives 4 and not the 5 of a string literal. HKDF
// mixes them into its output, so a change here changes the derived bytes.
constexpr unsigned char kHkdfInfo[] = {'D', 'a', 't', 'a'};

// HKDF comes from a private context: the FIPS set-up leaves the default context with the base provider
// alone, which has no HKDF.
OSSL_LIB_CTX* DerivationContext() { return standin::PrivateCryptoContext(); }

bool Hkdf(const BYTE* key, size_t keyLength, const BYTE* salt, size_t saltLength, BYTE* out, size_t outLength) {
    if (DerivationContext() == nullptr) return false;
    EVP_KDF* kdf = EVP_KDF_fetch(DerivationContext(), "HKDF", nullptr);
    EVP_KDF_CTX* context = kdf != nullptr ? EVP_KDF_CTX_new(kdf) : nullptr;
    // A writable array, because OSSL_PARAM takes non-const pointers; the length 0 passed with it
    // makes OpenSSL measure the string.
    char digest[] = "SHA3-512";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<BYTE*>(key), keyLength),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<BYTE*>(salt), saltLength),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<unsigned char*>(kHkdfInfo),
                                          sizeof kHkdfInfo),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = context != nullptr && EVP_KDF_derive(context, out, outLength, params) == 1;
    // Both free functions accept null, so a failed fetch or context creation needs no branch of
    // its own.
    EVP_KDF_CTX_free(context);
    EVP_KDF_free(kdf);
    return ok;
}

// Unprotected for the scope of one use, protected again on every path out.
class Unprotected {
public:
    // A null buffer or a failed unprotect leaves open_ false, and the destructor then does not
    // touch the memory. CryptUnprotectMemory needs a length that is a multiple of its 16-byte
    // block.
    Unprotected(BYTE* buffer, size_t length)
        : buffer_(buffer), length_(static_cast<DWORD>(length)),
          open_(buffer != nullptr && CryptUnprotectMemory(buffer, length_, CRYPTPROTECTMEMORY_SAME_PROCESS)) {}
    ~Unprotected() {
        if (open_ && !CryptProtectMemory(buffer_, length_, CRYPTPROTECTMEMORY_SAME_PROCESS)) {
            standin::WipeMemory(buffer_, length_);  // never left in the clear
        }
    }
    Unprotected(const Unprotected&) = delete;
    Unprotected& operator=(const Unprotected&) = delete;
    bool open() const { return open_; }

private:
    BYTE* buffer_;
    DWORD length_;
    // Must stay declared after length_: members are initialised in declaration order, and the
    // initialiser of open_ reads length_.
    bool open_;
};

bool ReadEntry(const char* name, size_t size, std::vector<uint8_t>& out) {
    std::string problem;
    return ReadKeyMaterialEntry(name, size, out, problem);
}

}  // namespace

namespace protected_detail {

std::mutex& KeyMaterialLock() {
    static std::mutex lock;
    return lock;
}

void WipeFree(void* memory, size_t bytes) {
    if (memory == nullptr) return;
    standin::WipeMemory(memory, bytes);
    std::free(memory);
}

void WipeString(std::u16string& text) { standin::WipeMemory(text.data(), text.size() * sizeof(char16_t)); }
void WipeString(std::string& text) { standin::WipeMemory(text.data(), text.size()); }

}  // namespace protected_detail

// Returns a bare reference and takes no lock; BuildKeyMaterial and the cleanup hold
// KeyMaterialLock while they use it.
KeyMaterial& ProtectedValueKeyMaterial() {
    static KeyMaterial material;
    return material;
}

bool ReadEnc2Entropy(KeyBuffer& out) {
    std::vector<uint8_t> bytes;
    if (!ReadEntry(kEnc2EntropyEntry, out.size(), bytes)) return false;
    std::memcpy(out.data(), bytes.data(), out.size());
    standin::WipeMemory(bytes.data(), bytes.size());
    return true;
}

bool ReadEncKeyData(std::string& out) {
    std::vector<uint8_t> bytes;
    if (!ReadEntry(kEncKeyDataEntry, kEncKeyDataSize, bytes)) return false;
    // Copying by iterators keeps zero bytes inside the data, where a C-string copy would stop at
    // the first.
    out.assign(bytes.begin(), bytes.end());
    standin::WipeMemory(bytes.data(), bytes.size());
    return true;
}

bool ProtectedValueKeysStartup() {
    std::string problem = protected_detail::BuildKeyMaterial();
    if (problem.empty()) return true;
    startup::RecordFailure("protected values cannot be written or read: " + problem);
    return false;
}

void ProtectedValueKeysCleanup() {
    std::lock_guard<std::mutex> guard(protected_detail::KeyMaterialLock());
    KeyMaterial& material = ProtectedValueKeyMaterial();
    standin::WipeMemory(&material, sizeof material);
    material = KeyMaterial{};
}

}  // namespace tessolink::config

using namespace tessolink::config;

void LoadDataKeyMaterial() { tessolink::config::protected_detail::BuildKeyMaterial(); }

std::string tessolink::config::protected_detail::BuildKeyMaterial() {
    std::lock_guard<std::mutex> guard(KeyMaterialLock());
    KeyMaterial& material = ProtectedValueKeyMaterial();
    std::string problem;
    // A problem here does not end the build: the key buffers are still made, and this problem is
    // the one returned.
    RestoreMaskTable(material, kValueMaskTableEntry, problem);
    // The defaults only make the entropy of new values vary; the entropy is stored with each value.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    KeySeed seed{};
    const DWORD low = counter.u.LowPart;
    const DWORD high = static_cast<DWORD>(counter.u.HighPart);
    // The counter fills the first 8 seed bytes, low half first, and the rest stay zero. A counter
    // of 0x0000000500000007 gives 07 00 00 00 05 00 00 00.
    std::memcpy(seed.data(), &low, 4);
    std::memcpy(seed.data() + 4, &high, 4);
    BuildKeyBuffers(material, seed);
    standin::WipeMemory(seed.data(), seed.size());
    if (problem.empty() && !material.buffersProtected) problem = "the key buffers cannot be put under memory protection";
    return problem;
}

bool DeriveHkdfKeyIv(BYTE* key, DWORD keyLength, BYTE* salt, DWORD saltLength, BYTE* out, DWORD outLength) {
    if (key == nullptr || salt == nullptr || out == nullptr || outLength == 0) return false;
    // Twice the output length is derived in one go: with outLength 48, bytes 0 to 47 go to the
    // caller and bytes 48 to 95 are for the salt. The salt thus changes with each successful call,
    // so repeating a call with the same key gives different output.
    std::vector<BYTE> derived(2 * static_cast<size_t>(outLength), 0);
    std::lock_guard<std::mutex> guard(tessolink::config::protected_detail::KeyMaterialLock());
    // Destructors run in reverse order, so key and salt are both protected again before the guard
    // releases the lock.
    Unprotected openSalt(salt, saltLength);
    Unprotected openKey(key, keyLength);
    bool ok = openSalt.open() && openKey.open() && Hkdf(key, keyLength, salt, saltLength, derived.data(), derived.size());
    if (ok) {
        std::memcpy(out, derived.data(), outLength);
        // The second half moves the salt on; it is protected again when openSalt closes.
        std::memcpy(salt, derived.data() + outLength, std::min<size_t>(outLength, saltLength));
    }
    standin::WipeMemory(derived.data(), derived.size());
    return ok;
}

bool XorWithProtectedKey(BYTE* buffer, size_t length, BYTE* table, size_t tableLength) {
    if (buffer == nullptr || table == nullptr || tableLength == 0) return false;
    std::lock_guard<std::mutex> guard(tessolink::config::protected_detail::KeyMaterialLock());
    Unprotected openTable(table, tableLength);
    if (!openTable.open()) return false;
    // The table repeats when the buffer is longer: with a 16-byte table, buffer[17] uses table[1].
    // A second pass with the same table restores the input.
    for (size_t i = 0; i < length; ++i) buffer[i] ^= table[i % tableLength];
    return true;
}

HKEY OpenClientKeyReadWrite(HKEY root) { return RegUtilOpenKeyEx(root, tessolink::config::kClientKey); }

int QueryBinaryCopy(HKEY key, const WCHAR* name, BYTE** data, DWORD* size) {
    return RegUtilQueryBinary(key, name, data, size);
}
