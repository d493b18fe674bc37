// The keystream of the login-request encoding: digest blocks chained from a first block.
//
// The digests come from a library context of the encoder's own, with OpenSSL's default provider loaded
// into it explicitly. Whatever the cryptographic set-up later loads into the default context (the legacy
// provider, or the base provider beside a FIPS context), the encoder keeps MD5 and SHA3-256; and they are
// fetched once, not once per block.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <string_view>

#include "common/tessolink/session/login_encoding_fixed_text.h"

namespace tessolink::session {

// The two forms of the encoding: the digest, its block size B and the version text.
enum class LoginEncodingForm { Md5, Sha3_256 };

size_t LoginEncodingBlockSize(LoginEncodingForm form);     // 16 or 32
const char* LoginEncodingVersion(LoginEncodingForm form);  // "00" or "01"

// MD5 and SHA3-256 fetched from one library context. A fetch that failed leaves its digest null.
class LoginEncodingDigests {
public:
    // Fetches both digests from `context` (not owned; it must outlive this object).
    explicit LoginEncodingDigests(OSSL_LIB_CTX* context);
    ~LoginEncodingDigests();
    LoginEncodingDigests(const LoginEncodingDigests&) = delete;
    LoginEncodingDigests& operator=(const LoginEncodingDigests&) = delete;

    const EVP_MD* Get(LoginEncodingForm form) const { return form == LoginEncodingForm::Md5 ? md5_ : sha3_; }

    // The process's digests, from the encoder's own context, made on first use.
    static const LoginEncodingDigests& Process();

private:
    EVP_MD* md5_ = nullptr;
    EVP_MD* sha3_ = nullptr;
};

// One keystream. Its bytes are wiped when it ends.
class LoginKeystream {
public:
    LoginKeystream(const LoginEncodingDigests& digests, LoginEncodingForm form);
    ~LoginKeystream();
    LoginKeystream(const LoginKeystream&) = delete;
    LoginKeystream& operator=(const LoginKeystream&) = delete;

    // The first block: digest(salt || nonce text || fixed text). False when the digest cannot be made.
    bool Start(std::string_view salt, std::string_view nonceText, const LoginEncodingFixedText& fixedText);

    // The byte at the current position; the position then advances, and once it reaches B the block is
    // replaced by its own digest and the position returns to 0. False when that digest cannot be made.
    bool Next(unsigned char& byte);

    size_t Position() const { return position_; }
    size_t BlockSize() const { return blockSize_; }

private:
    bool Digest(const void* first, size_t firstSize, const void* second, size_t secondSize, const void* third,
                size_t thirdSize);

    const EVP_MD* md_;
    EVP_MD_CTX* context_;
    size_t blockSize_;
    size_t position_ = 0;
    unsigned char block_[EVP_MAX_MD_SIZE] = {};
};

}  // namespace tessolink::session
