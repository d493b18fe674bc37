/*
 * Reads the SHA-1 hash of the leaf certificate behind a WinHTTP request. TakeServerCertFingerprint
 * gets a chain through QueryServerChain, picks the leaf and passes it to FingerprintOfCertificate,
 * which also serves callers that already hold a certificate. A step that fails ends in nullopt, so
 * no partly filled fingerprint gets out. The CryptoAPI handles sit in scoped holders, which free
 * them on the early returns too.
 */
#include "common/tessolink/session/server_cert_fingerprint.h"

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "platform/crypt/cert_chain.h"

namespace tessolink::session {
namespace {

constexpr const char* kFunction = "GetServerCertFingerprint";

// A certificate object of CryptoAPI freed at the end of the scope.
template <class Handle, auto Free>
class Scoped {
public:
    Scoped() = default;
    ~Scoped() {
        if (handle_ != nullptr) Free(handle_);
    }
    // A copy would free the same handle twice.
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    // Gives an API the slot to write its handle into. A handle already there is not freed first,
    // so call it only while the holder is empty.
    Handle* Out() { return &handle_; }
    Handle Get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};
using ChainHolder = Scoped<PCCERT_CHAIN_CONTEXT, CertFreeCertificateChain>;
using ContextHolder = Scoped<PCCERT_CONTEXT, CertFreeCertificateContext>;

bool QueryServerChain(HINTERNET request, ChainHolder& chain) {
    DWORD size = sizeof(PCCERT_CHAIN_CONTEXT);
    if (WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CHAIN_CONTEXT, chain.Out(), &size)) return true;
    // Older systems have only the certificate: build its chain with the default engine.
    ContextHolder certificate;
    // The failed query above may have changed size, which is both input and output, so it is set
    // again.
    size = sizeof(PCCERT_CONTEXT);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, certificate.Out(), &size)) {
        SslvpnLog(kSslvpnLogDebug, "%s() failed to call WinHttpQueryOption", kFunction);
        return false;
    }
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // The null time means now, and flags 0 ask for no revocation check. Success says only that a
    // chain was built, not that it is trusted, which is enough for reading its first element.
    if (!CertGetCertificateChain(nullptr, certificate.Get(), nullptr, nullptr, &para, 0, nullptr, chain.Out())) {
        SslvpnLog(kSslvpnLogDebug, "%s() failed to call CertGetCertificateChain", kFunction);
        return false;
    }
    return true;
}

}  // namespace

std::optional<CertFingerprint> FingerprintOfCertificate(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr) return std::nullopt;
    CertFingerprint fingerprint{};
    // Goes in as the room in the buffer, 20 bytes, and comes back as the bytes written. A
    // different count is rejected below, so a short hash padded with zeros is never returned.
    DWORD size = static_cast<DWORD>(fingerprint.size());
    if (!CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, fingerprint.data(), &size) ||
        size != fingerprint.size()) {
        return std::nullopt;
    }
    return fingerprint;
}

std::optional<CertFingerprint> TakeServerCertFingerprint(HINTERNET request) {
    SslvpnLog(kSslvpnLogDebug, "%s() called.", kFunction);
    if (request == nullptr) return std::nullopt;
    ChainHolder chain;
    if (!QueryServerChain(request, chain)) return std::nullopt;
    PCCERT_CHAIN_CONTEXT context = chain.Get();
    // The order of the tests matters: rgpChain[0] may be read only once cChain is known not to be
    // 0.
    if (context->cChain == 0 || context->rgpChain[0]->cElement == 0) {
        SslvpnLog(kSslvpnLogDebug, "%s() failed to get fingerprint for server cert", kFunction);
        return std::nullopt;
    }
    const CERT_SIMPLE_CHAIN* simple = context->rgpChain[0];
    SslvpnLog(kSslvpnLogDebug, "num certs in simple chain: %d", static_cast<int>(simple->cElement));
    // pCertContext belongs to the chain, so it is not freed here and is valid only while the
    // holder lives; the fingerprint is a copy of the bytes.
    std::optional<CertFingerprint> fingerprint = FingerprintOfCertificate(simple->rgpElement[0]->pCertContext);
    if (!fingerprint.has_value()) {
        SslvpnLog(kSslvpnLogDebug, "%s() failed to get fingerprint for server cert", kFunction);
        return std::nullopt;
    }
    std::string hex = BytesToHexString(fingerprint->data(), static_cast<uint32_t>(fingerprint->size()));
    SslvpnLog(kSslvpnLogDebug, "%s() fingerprint: %s", kFunction, hex.c_str());
    return fingerprint;
}

}  // namespace tessolink::session
