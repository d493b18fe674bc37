/*
 * Wraps an OpenSSL certificate, with an optional private key, in a reference-counted record whose
 * public part exposes the DER bytes. CreateContext builds the record with one reference,
 * duplicating and freeing move the count, and the last free destroys the record with everything it
 * owns. The accessors go from the public pointer back to the whole through Impl, which turns down
 * records without the mark. The SHA-1 functions need only the public DER fields.
 */
#include "platform/crypt/cert_context.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace standin::crypt {
namespace {

constexpr uint32_t kMagic = 0x43455254;  // "CERT"

// The public record comes first, so a PCCERT_CONTEXT of ours points at the whole.
struct ContextImpl {
    CERT_CONTEXT context{};
    uint32_t magic = kMagic;
    std::atomic<int> references{1};
    // Backs pbCertEncoded, so it must keep its size and storage for as long as the context lives.
    std::vector<BYTE> der;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;

    ~ContextImpl() {
        magic = 0;
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Null and unmarked records both come back as null, so callers need just one test. The cast relies
// on the public record staying the first member.
ContextImpl* Impl(PCCERT_CONTEXT context) {
    if (context == nullptr) return nullptr;
    auto* impl = reinterpret_cast<ContextImpl*>(const_cast<CERT_CONTEXT*>(context));
    return impl->magic == kMagic ? impl : nullptr;
}

}  // namespace

PCCERT_CONTEXT CreateContext(X509* certificate, EVP_PKEY* key) {
    if (certificate == nullptr) return nullptr;
    // The first i2d_X509 call only measures. The second writes the bytes and advances the pointer
    // it is given, which is why it gets the copy in out.
    int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return nullptr;
    auto* impl = new ContextImpl;
    impl->der.resize(static_cast<size_t>(length));
    unsigned char* out = impl->der.data();
    i2d_X509(certificate, &out);
    // The context takes references of its own on certificate and key, so the caller still has to
    // free what it passed in.
    X509_up_ref(certificate);
    impl->certificate = certificate;
    if (key != nullptr) {
        EVP_PKEY_up_ref(key);
        impl->key = key;
    }
    impl->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    impl->context.pbCertEncoded = impl->der.data();
    impl->context.cbCertEncoded = static_cast<DWORD>(impl->der.size());
    return &impl->context;
}

CertificateRef ShareCertificate(X509* certificate) {
    if (certificate == nullptr) return nullptr;
    X509_up_ref(certificate);
    return CertificateRef(certificate, X509_free);
}

X509* ContextCertificate(PCCERT_CONTEXT context) {
    ContextImpl* impl = Impl(context);
    return impl != nullptr ? impl->certificate : nullptr;
}

EVP_PKEY* ContextKey(PCCERT_CONTEXT context) {
    ContextImpl* impl = Impl(context);
    return impl != nullptr ? impl->key : nullptr;
}

// Gives 40 digits, two per byte with the high half first: 0x0A becomes "0a". FindUserCertificate
// compares thumbprints in this form.
std::string ContextSha1Hex(PCCERT_CONTEXT context) {
    if (context == nullptr || context->pbCertEncoded == nullptr) return {};
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(context->pbCertEncoded, context->cbCertEncoded, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xF];
    }
    return hex;
}

}  // namespace standin::crypt

using standin::crypt::Impl;

extern "C" PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD encodedLength) {
    if ((encodingType & X509_ASN_ENCODING) == 0 || encoded == nullptr || encodedLength == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const unsigned char* in = encoded;
    X509* certificate = d2i_X509(nullptr, &in, static_cast<long>(encodedLength));
    // d2i_X509 moves in past what it parsed. Stopping short of the end means that extra bytes
    // follow the certificate, and such input is refused like a malformed one.
    if (certificate == nullptr || in != encoded + encodedLength) {
        X509_free(certificate);
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    PCCERT_CONTEXT context = standin::crypt::CreateContext(certificate, nullptr);
    // Drops the parser's reference; the context holds its own by now.
    X509_free(certificate);
    return context;
}

extern "C" PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
    // The copy is the same pointer with a higher count, so each duplicate needs its own free.
    if (auto* impl = Impl(context)) impl->references.fetch_add(1);
    return context;
}

extern "C" BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
    auto* impl = Impl(context);
    // fetch_sub returns the count from before the call. With two holders the first free sees 2 and
    // keeps the record, the second sees 1 and deletes it.
    if (impl != nullptr && impl->references.fetch_sub(1) == 1) delete impl;
    return TRUE;
}

extern "C" BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, void* data,
                                                  DWORD* dataLength) {
    if (context == nullptr || dataLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (propertyId != CERT_SHA1_HASH_PROP_ID) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return FALSE;
    }
    if (data == nullptr) {
        *dataLength = SHA_DIGEST_LENGTH;
        return TRUE;
    }
    // A buffer that is too small, say 16 bytes, is left untouched; the caller gets the needed
    // length of 20 and ERROR_MORE_DATA.
    if (*dataLength < SHA_DIGEST_LENGTH) {
        *dataLength = SHA_DIGEST_LENGTH;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    SHA1(context->pbCertEncoded, context->cbCertEncoded, static_cast<unsigned char*>(data));
    *dataLength = SHA_DIGEST_LENGTH;
    return TRUE;
}
