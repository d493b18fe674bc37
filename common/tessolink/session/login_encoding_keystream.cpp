#include "common/tessolink/session/login_encoding_keystream.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <cstring>

namespace tessolink::session {
namespace {

// The encoder's own library context with the default provider. Never freed before the digests that
// were fetched from it; both live until the process ends.
struct EncoderContext {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* provider = context != nullptr ? OSSL_PROVIDER_load(context, "default") : nullptr;

    ~EncoderContext() {
        if (provider != nullptr) OSSL_PROVIDER_unload(provider);
        OSSL_LIB_CTX_free(context);
    }
};

}  // namespace

size_t LoginEncodingBlockSize(LoginEncodingForm form) {
    return form == LoginEncodingForm::Md5 ? 16 : 32;
}

const char* LoginEncodingVersion(LoginEncodingForm form) {
    return form == LoginEncodingForm::Md5 ? "00" : "01";
}

LoginEncodingDigests::LoginEncodingDigests(OSSL_LIB_CTX* context)
    : md5_(EVP_MD_fetch(context, "MD5", nullptr)), sha3_(EVP_MD_fetch(context, "SHA3-256", nullptr)) {}

LoginEncodingDigests::~LoginEncodingDigests() {
    EVP_MD_free(md5_);
    EVP_MD_free(sha3_);
}

const LoginEncodingDigests& LoginEncodingDigests::Process() {
    // Declared in this order so that the digests are released before their context.
    static EncoderContext context;
    static LoginEncodingDigests digests(context.provider != nullptr ? context.context : nullptr);
    return digests;
}

LoginKeystream::LoginKeystream(const LoginEncodingDigests& digests, LoginEncodingForm form)
    : md_(digests.Get(form)), context_(EVP_MD_CTX_new()), blockSize_(LoginEncodingBlockSize(form)) {}

LoginKeystream::~LoginKeystream() {
    EVP_MD_CTX_free(context_);
    OPENSSL_cleanse(block_, sizeof block_);
}

bool LoginKeystream::Digest(const void* first, size_t firstSize, const void* second, size_t secondSize,
                            const void* third, size_t thirdSize) {
    if (md_ == nullptr || context_ == nullptr) return false;
    unsigned int size = 0;
    bool made = EVP_DigestInit_ex(context_, md_, nullptr) == 1 &&
                EVP_DigestUpdate(context_, first, firstSize) == 1 &&
                EVP_DigestUpdate(context_, second, secondSize) == 1 &&
                EVP_DigestUpdate(context_, third, thirdSize) == 1 &&
                EVP_DigestFinal_ex(context_, block_, &size) == 1 && size == blockSize_;
    if (!made) OPENSSL_cleanse(block_, sizeof block_);
    return made;
}

bool LoginKeystream::Start(std::string_view salt, std::string_view nonceText,
                           const LoginEncodingFixedText& fixedText) {
    position_ = 0;
    return Digest(salt.data(), salt.size(), nonceText.data(), nonceText.size(), fixedText.data(),
                  fixedText.size());
}

bool LoginKeystream::Next(unsigned char& byte) {
    byte = block_[position_];
    if (++position_ < blockSize_) return true;
    position_ = 0;
    unsigned char previous[EVP_MAX_MD_SIZE];
    std::memcpy(previous, block_, blockSize_);
    bool made = Digest(previous, blockSize_, nullptr, 0, nullptr, 0);
    OPENSSL_cleanse(previous, sizeof previous);
    return made;
}

}  // namespace tessolink::session
