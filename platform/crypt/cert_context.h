// Certificate contexts: the CryptoAPI record the callers pass around for a certificate, over OpenSSL X509.
//
// Reproduced: a context holds the certificate's DER bytes (pbCertEncoded/cbCertEncoded) and is reference
// counted (CertDuplicateCertificateContext / CertFreeCertificateContext); CERT_SHA1_HASH_PROP_ID is the
// SHA-1 over the DER bytes, with the size probe of CertGetCertificateContextProperty. A context made from
// the user's certificate store also carries the private key, for a client certificate.
// Left out: CERT_INFO (pCertInfo is null), stores (hCertStore is null), every other property.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

using HCERTSTORE = void*;
struct CERT_INFO;  // not parsed by the callers; the stand-in leaves it null

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;
};
using PCERT_CONTEXT = CERT_CONTEXT*;
using PCCERT_CONTEXT = const CERT_CONTEXT*;

static_assert(sizeof(CERT_CONTEXT) == 40, "CERT_CONTEXT is 40 bytes, as the callers pass it");

#define X509_ASN_ENCODING 0x00000001u
#define PKCS_7_ASN_ENCODING 0x00010000u
#define CERT_SHA1_HASH_PROP_ID 3u
#define CERT_HASH_PROP_ID CERT_SHA1_HASH_PROP_ID

#define CRYPT_E_NOT_FOUND static_cast<DWORD>(0x80092004u)
#define CRYPT_E_ASN1_BADTAG static_cast<DWORD>(0x8009310Bu)

extern "C" {

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD encodedLength);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, void* data, DWORD* dataLength);

}  // extern "C"

struct x509_st;
struct evp_pkey_st;

namespace standin::crypt {

using X509 = ::x509_st;
using EVP_PKEY = ::evp_pkey_st;

// A new context (one reference) over the certificate, and its key when one is given; both are up-ref'ed.
PCCERT_CONTEXT CreateContext(X509* certificate, EVP_PKEY* key);
// The OpenSSL objects behind a context of ours (not up-ref'ed); null for anything else.
X509* ContextCertificate(PCCERT_CONTEXT context);
EVP_PKEY* ContextKey(PCCERT_CONTEXT context);
// A shared reference on an OpenSSL certificate (up-ref'ed; freed with the last copy).
using CertificateRef = std::shared_ptr<X509>;
CertificateRef ShareCertificate(X509* certificate);
// The SHA-1 of the DER bytes as lower-case hex ("" for a null context).
std::string ContextSha1Hex(PCCERT_CONTEXT context);

}  // namespace standin::crypt
