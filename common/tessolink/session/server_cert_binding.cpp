/*
 * Turns the trust verdict on a leaf certificate into go or stop for one request. The installed
 * callback owns its copy of the list and a share of the mark, takes the leaf's fingerprint and
 * lets JudgeCertificate decide. A stop is logged and stored in the mark for another thread to
 * read.
 */
#include "common/tessolink/session/server_cert_binding.h"

#include <utility>

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/server_cert_fingerprint.h"
#include "platform/winhttp/certificate_check.h"

namespace tessolink::session {

CertificateCheckMark::~CertificateCheckMark() {
    if (certificate_ != nullptr) CertFreeCertificateContext(certificate_);
}

void CertificateCheckMark::MarkRefused(PCCERT_CONTEXT certificate, const std::optional<CertFingerprint>& fingerprint,
                                       DWORD ignoredFlags) {
    if (Refused()) return;
    // The mark takes its own reference, freed in its destructor, so the certificate outlives the
    // callback.
    certificate_ = certificate != nullptr ? CertDuplicateCertificateContext(certificate) : nullptr;
    fingerprint_ = fingerprint;
    ignoredFlags_ = ignoredFlags;
    // Stored last with release order: a thread that sees Refused() true also sees the three fields
    // above.
    refused_.store(true, std::memory_order_release);
}

bool PassesCertificateBinding(const CertificateBinding& binding, PCCERT_CONTEXT leaf, DWORD ignoredFlags,
                              CertificateCheckMark& mark) {
    std::optional<CertFingerprint> fingerprint = FingerprintOfCertificate(leaf);
    // A missing list goes in as null, a first contact: with a fingerprint it passes even when
    // ignoredFlags is 0x8. An empty list with the same flags gives Unknown.
    CertificateStanding standing =
        JudgeCertificate(binding.hasList ? &binding.known : nullptr, fingerprint, ignoredFlags != 0);
    if (standing != CertificateStanding::Unknown) return true;
    std::string hex = fingerprint.has_value()
                          ? BytesToHexString(fingerprint->data(), static_cast<uint32_t>(fingerprint->size()))
                          : std::string("(none)");
    SslvpnLog(kSslvpnLogWarning, "Server certificate %s with accepted errors 0x%X is not among the accepted ones",
              hex.c_str(), ignoredFlags);
    mark.MarkRefused(leaf, fingerprint, ignoredFlags);
    return false;
}

BOOL InstallCertificateBinding(HINTERNET request, CertificateBinding binding,
                               std::shared_ptr<CertificateCheckMark> mark) {
    // The callback dereferences the mark without a test, so null is turned away before anything is
    // installed.
    if (mark == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return standin::winhttp::SetCertificateCheck(
        request, [binding = std::move(binding), mark = std::move(mark)](PCCERT_CONTEXT leaf, DWORD ignoredFlags) {
            return PassesCertificateBinding(binding, leaf, ignoredFlags, *mark);
        });
}

}  // namespace tessolink::session
