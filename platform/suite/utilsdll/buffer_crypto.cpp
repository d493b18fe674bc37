/*
 * Seals and opens a buffer in one call, with no state kept between calls. Both directions check
 * the arguments, then the capacity, then derive the key, and only after that touch the output, so
 * a refusal up to that point leaves it as it was. Encryption lays its three regions out directly
 * in the caller's buffer; decryption finds them again by offsets counted from the input length. A
 * failure in the cipher steps wipes the output range before the error is returned.
 */
#include "platform/suite/utilsdll/buffer_crypto.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <memory>

#include "platform/crt/wipe_memory.h"

namespace {

constexpr int kInvalidArgument = -1;
constexpr int kOutputTooSmall = -2;
constexpr int kCipherFailed = -3;

// The HKDF context label: it binds the derived key to this use, so the same key data used elsewhere
// (another cipher, another version of this one) gives a different key.
constexpr char kKeyLabel[] = "utilsdll buffer cipher v1";

// Holds the derived key for one call. The destructor wipes it on every return path, early errors
// included.
struct KeyMaterial {
    std::array<unsigned char, 32> bytes{};
    ~KeyMaterial() { standin::WipeMemory(bytes.data(), bytes.size()); }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// No salt is passed, so the key depends only on the key data and the label. Both directions
// therefore arrive at the same key without anything about it being stored in the output.
bool DeriveKey(const BYTE* keyData, DWORD keyLength, KeyMaterial& key) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) return false;
    std::unique_ptr<EVP_KDF_CTX, KdfFree> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context) return false;
    char digest[] = "SHA256";
    char label[sizeof(kKeyLabel)];
    std::copy(std::begin(kKeyLabel), std::end(kKeyLabel), label);
    // A length of 0 lets OpenSSL measure the digest name itself. The label's length leaves out its
    // terminating null, so that byte is not part of the context; changing either would make
    // existing buffers undecryptable.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string("digest", digest, 0),
        OSSL_PARAM_construct_octet_string("key", const_cast<BYTE*>(keyData), keyLength),
        OSSL_PARAM_construct_octet_string("info", label, sizeof(kKeyLabel) - 1),
        OSSL_PARAM_construct_end(),
    };
    return EVP_KDF_derive(context.get(), key.bytes.data(), key.bytes.size(), params) == 1;
}

bool ArgumentsValid(const BYTE* keyData, DWORD keyLength, const BYTE* input, DWORD inputLength, const BYTE* output) {
    if (keyData == nullptr || keyLength == 0 || output == nullptr) return false;
    if (input == nullptr && inputLength != 0) return false;
    // Leaves room for the 28 bytes of nonce and tag, so the sums in the callers cannot wrap and
    // the returned count fits an int. The longest accepted input is 2147483619 bytes.
    return inputLength <= static_cast<DWORD>(INT_MAX) - kBufferCryptoGrowth;
}

}  // namespace

extern "C" int encrypt_buffer(const BYTE* keyData, DWORD keyLength, const BYTE* input, DWORD inputLength,
                              BYTE* output, DWORD outputCapacity) {
    if (!ArgumentsValid(keyData, keyLength, input, inputLength, output)) return kInvalidArgument;
    if (outputCapacity < inputLength + kBufferCryptoGrowth) return kOutputTooSmall;
    KeyMaterial key;
    if (!DeriveKey(keyData, keyLength, key)) return kCipherFailed;

    // The regions adjoin: for 5 input bytes the nonce takes bytes 0 to 11, the ciphertext 12 to 16
    // and the tag 17 to 32, and 33 is returned.
    BYTE* nonce = output;
    BYTE* body = output + kBufferCryptoNonceBytes;
    BYTE* tag = body + inputLength;
    if (RAND_bytes(nonce, kBufferCryptoNonceBytes) != 1) return kCipherFailed;

    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // The chain stops at the first failing step. An empty input skips the update, so a null
    // pointer is not passed on, and still gets its tag, which can be read only after the final
    // step.
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        (inputLength == 0 ||
         EVP_EncryptUpdate(context.get(), body, &written, input, static_cast<int>(inputLength)) == 1) &&
        EVP_EncryptFinal_ex(context.get(), body + written, &finalWritten) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kBufferCryptoTagBytes, tag) == 1;
    if (!sealed) {
        standin::WipeMemory(output, inputLength + kBufferCryptoGrowth);
        return kCipherFailed;
    }
    return static_cast<int>(inputLength + kBufferCryptoGrowth);
}

extern "C" int decrypt_buffer(const BYTE* keyData, DWORD keyLength, const BYTE* input, DWORD inputLength,
                              BYTE* output, DWORD outputCapacity) {
    if (!ArgumentsValid(keyData, keyLength, input, inputLength, output)) return kInvalidArgument;
    // Also keeps the subtraction below from wrapping. Exactly 28 bytes is the sealed form of an
    // empty text.
    if (input == nullptr || inputLength < kBufferCryptoGrowth) return kCipherFailed;
    const DWORD plainLength = inputLength - kBufferCryptoGrowth;
    if (outputCapacity < plainLength) return kOutputTooSmall;
    KeyMaterial key;
    if (!DeriveKey(keyData, keyLength, key)) return kCipherFailed;

    const BYTE* nonce = input;
    const BYTE* body = input + kBufferCryptoNonceBytes;
    // Copied because the control call takes a writable pointer, while the input is const.
    std::array<BYTE, kBufferCryptoTagBytes> tag{};
    std::copy(body + plainLength, body + plainLength + kBufferCryptoTagBytes, tag.begin());

    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // The update writes plaintext before anything is authenticated. Only the final step compares
    // the tag, so the tag has to be set before it.
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        (plainLength == 0 ||
         EVP_DecryptUpdate(context.get(), output, &written, body, static_cast<int>(plainLength)) == 1) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kBufferCryptoTagBytes, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), output + written, &finalWritten) == 1;
    if (!opened) {
        // Plaintext of a forged buffer must not be left for the caller to use by mistake.
        standin::WipeMemory(output, plainLength);
        return kCipherFailed;
    }
    return static_cast<int>(plainLength);
}
