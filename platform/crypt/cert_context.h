// Certificate contexts: the CryptoAPI record the callers pass around for a certificate.
//
// A context holds the certificate's DER bytes; the stand-in keeps its own OpenSSL objects behind it.
#pragma once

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
