/*
 * Verifies a certificate against the configured trust anchors and hands the result out as one heap
 * block, which the caller gives back through CertFreeCertificateChain. OpenSSL does the verifying
 * over the shared store from TrustStore, while a callback lets the run continue past each fault
 * and gathers the faults as trust error bits. The path it found is then copied into chain
 * elements, and Finish wires up the pointers of the public record as the last step.
 * CreateChainContext leaves through Finish too, but takes its certificates and status as given and
 * verifies nothing.
 */
#include "platform/crypt/cert_chain.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "platform/crypt/cert_trust_store.h"
#include "platform/winhttp/settings.h"

namespace standin::crypt {
namespace {

constexpr uint32_t kMagic = 0x4348414E;  // "CHAN"

// The public record comes first, so a PCCERT_CHAIN_CONTEXT of ours points at the whole.
struct ChainImpl {
    CERT_CHAIN_CONTEXT context{};
    uint32_t magic = kMagic;
    CERT_SIMPLE_CHAIN simple{};
    PCERT_SIMPLE_CHAIN simpleList[1] = {nullptr};
    // Owns the element records, and each element owns one reference on its certificate context.
    // The pointers in elementList lead into this vector, so it must not grow once Finish has run.
    std::vector<CERT_CHAIN_ELEMENT> elements;
    std::vector<PCERT_CHAIN_ELEMENT> elementList;

    ~ChainImpl() {
        magic = 0;
        // An element may hold a null context when CreateContext failed for it; the free call
        // accepts null.
        for (CERT_CHAIN_ELEMENT& element : elements) CertFreeCertificateContext(element.pCertContext);
    }
};

// Takes the block once its elements are complete. Element addresses are collected only here,
// because an earlier push_back could have moved the vector's storage and left them dangling. The
// release at the end passes ownership to the caller as a bare pointer to the first member.
PCCERT_CHAIN_CONTEXT Finish(std::unique_ptr<ChainImpl> chain, DWORD errorStatus) {
    for (CERT_CHAIN_ELEMENT& element : chain->elements) chain->elementList.push_back(&element);
    chain->simple.cbSize = sizeof(CERT_SIMPLE_CHAIN);
    chain->simple.TrustStatus.dwErrorStatus = errorStatus;
    chain->simple.cElement = static_cast<DWORD>(chain->elements.size());
    chain->simple.rgpElement = chain->elementList.data();
    chain->simpleList[0] = &chain->simple;
    chain->context.cbSize = sizeof(CERT_CHAIN_CONTEXT);
    chain->context.TrustStatus.dwErrorStatus = errorStatus;
    chain->context.cChain = 1;
    chain->context.rgpChain = chain->simpleList;
    return &chain.release()->context;
}

// Takes over the caller's reference on the certificate context; it is given back when the
// ChainImpl holding the element is destroyed.
CERT_CHAIN_ELEMENT Element(PCCERT_CONTEXT certificate, DWORD errorStatus) {
    CERT_CHAIN_ELEMENT element{};
    element.cbSize = sizeof element;
    element.pCertContext = certificate;
    element.TrustStatus.dwErrorStatus = errorStatus;
    return element;
}

struct VerifyErrors {
    DWORD bits = 0;
};

// Runs inside X509_verify_cert. Returning 1 overrides the fault and keeps verification going, so
// several faults add up: an expired certificate under an unknown root ends with 0x01 | 0x20 =
// 0x21. OR-ing also makes a repeated report of the same error harmless.
int CollectErrors(int, X509_STORE_CTX* context) {
    auto* errors = static_cast<VerifyErrors*>(X509_STORE_CTX_get_app_data(context));
    int error = VerifyError(context);
    if (errors != nullptr && error != X509_V_OK) errors->bits |= TrustErrorBits(error);
    return 1;
}

}  // namespace

DWORD TrustErrorBits(int verifyError) {
    switch (verifyError) {
        case X509_V_OK:
            return 0;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            // No issuer was found, so the path stops short of an anchor and both bits apply:
            // 0x10000 | 0x20 = 0x10020.
            return CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            return CERT_TRUST_IS_UNTRUSTED_ROOT;
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return CERT_TRUST_IS_NOT_TIME_VALID;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
            return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
        case X509_V_ERR_INVALID_PURPOSE:
            return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
        case X509_V_ERR_CERT_REVOKED:
            return CERT_TRUST_IS_REVOKED;
        case X509_V_ERR_UNABLE_TO_GET_CRL:
            return 0;  // no CRL for this issuer: no revocation source, nothing to report
        case X509_V_ERR_CRL_NOT_YET_VALID:
        case X509_V_ERR_CRL_HAS_EXPIRED:
        case X509_V_ERR_CRL_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
        case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
        case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
        case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
        case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
        case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
        case X509_V_ERR_DIFFERENT_CRL_SCOPE:
        case kVerifyErrorCrlUnreadable:
            return CERT_TRUST_REVOCATION_STATUS_UNKNOWN;
        default:
            // An error without a case of its own still sets a bit, so it cannot pass for a chain
            // without faults.
            return CERT_TRUST_INVALID_EXTENSION;
    }
}

PCCERT_CHAIN_CONTEXT CreateChainContext(const std::vector<CertificateRef>& certificates, DWORD errorStatus) {
    auto chain = std::make_unique<ChainImpl>();
    for (const CertificateRef& held : certificates) {
        PCCERT_CONTEXT certificate = CreateContext(held.get(), nullptr);
        // The chain built so far is destroyed on this return, which also frees the contexts
        // already added.
        if (certificate == nullptr) return nullptr;
        // Only the first element, the end entity, gets the status; those after it get 0.
        chain->elements.push_back(Element(certificate, chain->elements.empty() ? errorStatus : 0));
    }
    if (chain->elements.empty()) return nullptr;
    return Finish(std::move(chain), errorStatus);
}

}  // namespace standin::crypt

extern "C" BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, LPFILETIME,
                                        HCERTSTORE, PCERT_CHAIN_PARA chainPara, DWORD flags, LPVOID,
                                        PCCERT_CHAIN_CONTEXT* chainContext) {
    using namespace standin::crypt;
    X509* leaf = ContextCertificate(certificate);
    if (engine != nullptr || leaf == nullptr || chainPara == nullptr || chainContext == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *chainContext = nullptr;
    bool revocation = (flags & CERT_CHAIN_REVOCATION_CHECK_END_CERT) != 0;
    X509_STORE* store = TrustStore(standin::winhttp::CurrentSettings(), revocation);
    if (store == nullptr) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return FALSE;
    }
    X509_STORE_CTX* verify = X509_STORE_CTX_new();
    VerifyErrors errors;
    // No extra certificates are passed along, so intermediates can come only from the store. A
    // leaf whose intermediate is absent there ends as a partial chain.
    bool built = verify != nullptr && X509_STORE_CTX_init(verify, store, leaf, nullptr) == 1;
    if (built) {
        X509_STORE_CTX_set_app_data(verify, &errors);
        X509_STORE_CTX_set_verify_cb(verify, CollectErrors);
        // This flag checks the leaf alone against the CRLs, in line with the end-certificate flag
        // the caller gave.
        if (revocation) X509_VERIFY_PARAM_set_flags(X509_STORE_CTX_get0_param(verify), X509_V_FLAG_CRL_CHECK);
        X509_verify_cert(verify);
    }
    auto chain = std::make_unique<ChainImpl>();
    // The path is borrowed from the verify context, so it has to be read before that context is
    // freed below.
    STACK_OF(X509)* path = built ? X509_STORE_CTX_get0_chain(verify) : nullptr;
    int count = path != nullptr ? sk_X509_num(path) : 0;
    for (int i = 0; i < count; ++i) {
        X509* element = sk_X509_value(path, i);
        // Element 0 shares the caller's own context through an extra reference, so a key attached
        // to it stays reachable. The issuers get new contexts without a key.
        chain->elements.push_back(Element(i == 0 ? CertDuplicateCertificateContext(certificate)
                                                 : CreateContext(element, nullptr),
                                          0));
    }
    if (chain->elements.empty()) chain->elements.push_back(Element(CertDuplicateCertificateContext(certificate), 0));
    // The end entity carries the faults of the whole path, including those found at an issuer.
    chain->elements.front().TrustStatus.dwErrorStatus = errors.bits;
    X509_STORE_CTX_free(verify);
    X509_STORE_free(store);
    *chainContext = Finish(std::move(chain), errors.bits);
    // TRUE means that a chain record was produced; the verdict on the certificate is in its
    // dwErrorStatus.
    return TRUE;
}

extern "C" void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chainContext) {
    if (chainContext == nullptr) return;
    auto* chain = reinterpret_cast<standin::crypt::ChainImpl*>(const_cast<CERT_CHAIN_CONTEXT*>(chainContext));
    if (chain->magic == standin::crypt::kMagic) delete chain;
}
