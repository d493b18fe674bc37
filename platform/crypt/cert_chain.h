// Certificate chains: CertGetCertificateChain and the chain records the callers read, over OpenSSL's
// chain building with the stand-in's trust anchors and CRL files (the WinHTTP stand-in's settings).
//
// Reproduced: one simple chain, end entity first, each element with its own context; the trust status
// error bits for an unknown root, a time, signature or usage fault, a revoked certificate and an unusable
// revocation source. The chain of a server certificate that the WinHTTP stand-in hands out is the chain
// the server sent, with the status its handshake found.
// Left out: chain engines (only the default one, null), lower-quality chains, usage matching, the
// additional store, revocation freshness.
#pragma once

#include <string>
#include <vector>

#include "platform/crypt/cert_context.h"

using HCERTCHAINENGINE = void*;
#define HCCE_CURRENT_USER nullptr

struct CERT_TRUST_STATUS {
    DWORD dwErrorStatus;
    DWORD dwInfoStatus;
};

struct CERT_CHAIN_ELEMENT {
    DWORD cbSize;
    PCCERT_CONTEXT pCertContext;
    CERT_TRUST_STATUS TrustStatus;
    void* pRevocationInfo;
    void* pIssuanceUsage;
    void* pApplicationUsage;
    LPCWSTR pwszExtendedErrorInfo;
};
using PCERT_CHAIN_ELEMENT = CERT_CHAIN_ELEMENT*;

struct CERT_SIMPLE_CHAIN {
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cElement;
    PCERT_CHAIN_ELEMENT* rgpElement;
    void* pTrustListInfo;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
};
using PCERT_SIMPLE_CHAIN = CERT_SIMPLE_CHAIN*;

struct CERT_CHAIN_CONTEXT;
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

struct CERT_CHAIN_CONTEXT {
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cChain;
    PCERT_SIMPLE_CHAIN* rgpChain;
    DWORD cLowerQualityChainContext;
    PCCERT_CHAIN_CONTEXT* rgpLowerQualityChainContext;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
    DWORD dwCreateFlags;
    GUID ChainId;
};

struct CERT_ENHKEY_USAGE {
    DWORD cUsageIdentifier;
    LPSTR* rgpszUsageIdentifier;
};

struct CERT_USAGE_MATCH {
    DWORD dwType;
    CERT_ENHKEY_USAGE Usage;
};

struct CERT_CHAIN_PARA {
    DWORD cbSize;
    CERT_USAGE_MATCH RequestedUsage;
};
using PCERT_CHAIN_PARA = CERT_CHAIN_PARA*;

#define CERT_TRUST_NO_ERROR 0x00000000u
#define CERT_TRUST_IS_NOT_TIME_VALID 0x00000001u
#define CERT_TRUST_IS_REVOKED 0x00000004u
#define CERT_TRUST_IS_NOT_SIGNATURE_VALID 0x00000008u
#define CERT_TRUST_IS_NOT_VALID_FOR_USAGE 0x00000010u
#define CERT_TRUST_IS_UNTRUSTED_ROOT 0x00000020u
#define CERT_TRUST_REVOCATION_STATUS_UNKNOWN 0x00000040u
#define CERT_TRUST_INVALID_EXTENSION 0x00000100u
#define CERT_TRUST_IS_PARTIAL_CHAIN 0x00010000u

#define CERT_CHAIN_REVOCATION_CHECK_END_CERT 0x10000000u

extern "C" {

BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, LPFILETIME time,
                             HCERTSTORE additionalStore, PCERT_CHAIN_PARA chainPara, DWORD flags, LPVOID reserved,
                             PCCERT_CHAIN_CONTEXT* chainContext);
void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chainContext);

}  // extern "C"

namespace standin::crypt {

// A chain context over certificates already in hand (end entity first); the status is the end entity's
// and the chain's.
PCCERT_CHAIN_CONTEXT CreateChainContext(const std::vector<CertificateRef>& chain, DWORD errorStatus);

// The chain's error bits for one OpenSSL verify error.
DWORD TrustErrorBits(int verifyError);

}  // namespace standin::crypt
