/*
 * Seals a caller's bytes into a self-describing blob with AES-256-GCM and opens such blobs again.
 * Both directions run the same course: clear the outputs, check the arguments, pick the key by
 * scope, lay out or parse the blob, run the cipher, and hand over a LocalAlloc'd buffer only when
 * every step succeeded. Protect takes the scope from the flags and writes it into the header,
 * where Unprotect finds it. The fetched cipher is the one thing calls share; keys and cipher
 * contexts live for a single call.
 */
#include "platform/crypt/dpapi.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <vector>

#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi_keys.h"
#include "platform/crypt/private_crypto.h"
#include "platform/win32/errors.h"

namespace standin::dpapi {
namespace {

// Blob layout: magic (4) | version (1) | scope (1) | nonce (12) | ciphertext | tag (16). The header and
// the caller's entropy are the associated data, so neither can be changed without the tag failing.
constexpr unsigned char kMagic[4] = {'T', 'L', 'D', 'P'};
constexpr unsigned char kVersion = 1;
constexpr size_t kHeaderSize = 6;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 6 + 12 + 16 = 34 bytes, which is also the size of a blob with an empty plaintext.
constexpr size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
constexpr DWORD kKnownFlags = CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE;

// The cipher comes from a library context of the stand-in's own, so the providers the library sets up in
// the default context never take AES-GCM away from it.
const EVP_CIPHER* Cipher() {
    // Initialised once, by the first caller, even when threads race. A failure is kept too: the
    // result then stays null for the life of the process and both directions report
    // ERROR_NOT_READY. The library context is kept along with the cipher fetched from it.
    static EVP_CIPHER* cipher = [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (context == nullptr || OSSL_PROVIDER_load(context, "default") == nullptr) return static_cast<EVP_CIPHER*>(nullptr);
        return EVP_CIPHER_fetch(context, "AES-256-GCM", nullptr);
    }();
    return cipher;
}

// Frees the cipher context on every return path. Copying is disabled because two owners would free
// it twice. The allocation may fail, so callers test get() for null before use.
class CipherContext {
public:
    CipherContext() : context_(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(context_); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* get() const { return context_; }

private:
    EVP_CIPHER_CTX* context_;
};

// Holds the key for one call and wipes it on every way out, early returns included. data() is null
// when no key could be had, which is how callers test for it.
class WipedKey {
public:
    explicit WipedKey(std::optional<Key> key) : key_(std::move(key)) {}
    ~WipedKey() {
        if (key_) WipeMemory(key_->data(), key_->size());
    }
    WipedKey(const WipedKey&) = delete;
    WipedKey& operator=(const WipedKey&) = delete;
    const unsigned char* data() const { return key_ ? key_->data() : nullptr; }

private:
    std::optional<Key> key_;
};

// A null output buffer makes EVP_CipherUpdate take the bytes as associated data, for whichever
// direction the context was set up. It must run after the init and before the text. The header has
// a fixed length, so header and entropy cannot run into each other. Null and zero-length entropy
// count as the same.
bool AddAssociatedData(EVP_CIPHER_CTX* context, const unsigned char* header, const DATA_BLOB* entropy) {
    int ignored = 0;
    if (EVP_CipherUpdate(context, nullptr, &ignored, header, static_cast<int>(kHeaderSize)) != 1) return false;
    if (entropy == nullptr || entropy->cbData == 0) return true;
    return EVP_CipherUpdate(context, nullptr, &ignored, entropy->pbData, static_cast<int>(entropy->cbData)) == 1;
}

bool ValidEntropy(const DATA_BLOB* entropy) {
    return entropy == nullptr || entropy->cbData == 0 || entropy->pbData != nullptr;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL Protect(const DATA_BLOB* in, LPCWSTR description, const DATA_BLOB* entropy, PVOID prompt, DWORD flags,
             DATA_BLOB* out) {
    // Cleared before any check, so a caller that ignores the result finds an empty blob instead of
    // a stale pointer.
    if (out != nullptr) *out = DATA_BLOB{0, nullptr};
    // OpenSSL takes lengths as int, so the whole blob must stay within 0x7FFFFFFF: the largest
    // plaintext is 2147483647 - 34 = 2147483613 bytes. An empty plaintext is accepted, even with a
    // null pointer.
    if (in == nullptr || out == nullptr || (in->cbData > 0 && in->pbData == nullptr) || !ValidEntropy(entropy) ||
        (flags & ~kKnownFlags) != 0 || in->cbData > 0x7FFFFFFFu - kOverhead ||
        (entropy != nullptr && entropy->cbData > 0x7FFFFFFFu)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((description != nullptr && description[0] != 0) || prompt != nullptr) return Fail(ERROR_NOT_SUPPORTED);
    const Scope scope = (flags & CRYPTPROTECT_LOCAL_MACHINE) != 0 ? Scope::Machine : Scope::User;
    // The key and the cipher are settled before the allocation, so these failures leave nothing to
    // free.
    const WipedKey key(KeyOf(scope));
    if (key.data() == nullptr || Cipher() == nullptr) return Fail(ERROR_NOT_READY);

    const size_t size = kOverhead + in->cbData;
    auto* blob = static_cast<unsigned char*>(LocalAlloc(0, size));
    if (blob == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(blob, kMagic, sizeof kMagic);
    blob[4] = kVersion;
    blob[5] = static_cast<unsigned char>(scope);
    // With 5 bytes of plaintext the nonce starts at 6, the ciphertext at 18 and the tag at 23, for
    // a total of 39.
    unsigned char* nonce = blob + kHeaderSize;
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + in->cbData;

    CipherContext context;
    int produced = 0;
    int tail = 0;
    // The order matters: the nonce is drawn before the init reads it, the header is already
    // written when it is authenticated, and the tag exists only after the final step. GCM adds no
    // padding, so the ciphertext must be exactly as long as the plaintext. The chain stops at the
    // first failure.
    const bool ok = context.get() != nullptr && KernelRandom(nonce, kNonceSize) &&
                    EVP_EncryptInit_ex2(context.get(), Cipher(), key.data(), nonce, nullptr) == 1 &&
                    AddAssociatedData(context.get(), blob, entropy) &&
                    (in->cbData == 0 || EVP_EncryptUpdate(context.get(), cipherText, &produced, in->pbData,
                                                          static_cast<int>(in->cbData)) == 1) &&
                    EVP_EncryptFinal_ex(context.get(), cipherText + produced, &tail) == 1 &&
                    static_cast<size_t>(produced + tail) == in->cbData &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok) {
        WipeMemory(blob, size);
        LocalFree(blob);
        return Fail(ERROR_INVALID_DATA);
    }
    out->cbData = static_cast<DWORD>(size);
    out->pbData = blob;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL Unprotect(const DATA_BLOB* in, LPWSTR* description, const DATA_BLOB* entropy, PVOID prompt, DWORD flags,
               DATA_BLOB* out) {
    // Both outputs are cleared first, so every failure below leaves them empty.
    if (out != nullptr) *out = DATA_BLOB{0, nullptr};
    if (description != nullptr) *description = nullptr;
    if (in == nullptr || out == nullptr || (in->cbData > 0 && in->pbData == nullptr) || !ValidEntropy(entropy) ||
        (flags & ~kKnownFlags) != 0 || (entropy != nullptr && entropy->cbData > 0x7FFFFFFFu) ||
        in->cbData > 0x7FFFFFFFu) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Merely asking for a description is refused, before the blob is looked at.
    if (description != nullptr || prompt != nullptr) return Fail(ERROR_NOT_SUPPORTED);
    const unsigned char* blob = in->pbData;
    // The length test comes first, so the comparisons after it read only bytes that exist; a null
    // blob has length 0 and stops here. The scope byte must be 0 or 1, which makes the later cast
    // to Scope valid.
    if (in->cbData < kOverhead || std::memcmp(blob, kMagic, sizeof kMagic) != 0 || blob[4] != kVersion ||
        blob[5] > static_cast<unsigned char>(Scope::Machine)) {
        return Fail(ERROR_INVALID_DATA);
    }
    // The scope comes from the blob, not from the flags: a machine blob opens with any flags, and a user
    // blob only with the key of the user this thread acts as.
    const WipedKey key(KeyOf(static_cast<Scope>(blob[5])));
    if (key.data() == nullptr || Cipher() == nullptr) return Fail(ERROR_NOT_READY);

    // Cannot wrap, since the length was checked above: a 39-byte blob holds 39 - 34 = 5 bytes of
    // plaintext.
    const size_t plainSize = in->cbData - kOverhead;
    const unsigned char* nonce = blob + kHeaderSize;
    const unsigned char* cipherText = nonce + kNonceSize;
    const unsigned char* tag = cipherText + plainSize;
    // At least one byte, so an empty plaintext still hands back a buffer to free.
    auto* plain = static_cast<unsigned char*>(LocalAlloc(0, plainSize > 0 ? plainSize : 1));
    if (plain == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);

    CipherContext context;
    // The control call takes a non-const pointer, so it gets a copy and the caller's blob stays
    // const.
    unsigned char tagCopy[kTagSize];
    std::memcpy(tagCopy, tag, kTagSize);
    int produced = 0;
    int tail = 0;
    // GCM yields plaintext before it has verified anything. The tag must be set before the final
    // step, which does the verifying, so the output counts as nothing until the whole chain has
    // succeeded.
    const bool ok = context.get() != nullptr &&
                    EVP_DecryptInit_ex2(context.get(), Cipher(), key.data(), nonce, nullptr) == 1 &&
                    AddAssociatedData(context.get(), blob, entropy) &&
                    (plainSize == 0 || EVP_DecryptUpdate(context.get(), plain, &produced, cipherText,
                                                         static_cast<int>(plainSize)) == 1) &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tagCopy) == 1 &&
                    EVP_DecryptFinal_ex(context.get(), plain + produced, &tail) == 1 &&
                    static_cast<size_t>(produced + tail) == plainSize;
    if (!ok) {
        // The buffer may already hold deciphered bytes that failed authentication; they are wiped
        // and not returned.
        WipeMemory(plain, plainSize > 0 ? plainSize : 1);
        LocalFree(plain);
        return Fail(ERROR_INVALID_DATA);
    }
    out->cbData = static_cast<DWORD>(plainSize);
    out->pbData = plain;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace
}  // namespace standin::dpapi

extern "C" BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                                 PVOID prompt, DWORD flags, DATA_BLOB* out) {
    (void)reserved;
    return standin::dpapi::Protect(in, description, entropy, prompt, flags, out);
}

extern "C" BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                                   PVOID prompt, DWORD flags, DATA_BLOB* out) {
    (void)reserved;
    return standin::dpapi::Unprotect(in, description, entropy, prompt, flags, out);
}
