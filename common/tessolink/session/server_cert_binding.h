// The check of a request's server certificate right after the handshake and before the request's first
// byte, so that no header, cookie or body reaches a server whose certificate the login has not accepted.
//
// An accepted certificate error counts only for a certificate whose fingerprint the key's list holds (or
// for the first contact with a key that has no list yet, which the first-request check then records).
// Any other certificate with an accepted error cancels the request before it is sent, and the mark says
// so: the request's own thread then asks the user, records the fingerprint on Yes and retries.
//
// The check runs on a WinHTTP worker and must not wait for the user or touch the engine: it works on a
// copy of the key's list taken when the request is made, and leaves its finding in the mark, which the
// request's thread reads once the request has ended.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "common/tessolink/session/server_cert_trust.h"
#include "platform/crypt/cert_context.h"
#include "platform/winhttp/winhttp.h"

namespace tessolink::session {

// The key's list when the request was made.
struct CertificateBinding {
    bool hasList = false;
    std::vector<CertFingerprint> known;
};

// What the check found. Written once by the check on its worker, read by the request's thread after the
// request has ended.
class CertificateCheckMark {
public:
    CertificateCheckMark() = default;
    ~CertificateCheckMark();
    CertificateCheckMark(const CertificateCheckMark&) = delete;
    CertificateCheckMark& operator=(const CertificateCheckMark&) = delete;

    // The request was cancelled because of its certificate.
    bool Refused() const { return refused_.load(std::memory_order_acquire); }
    // The refused certificate (for the warning dialog) and its fingerprint; null when not refused, and the
    // fingerprint also when none could be taken.
    PCCERT_CONTEXT Certificate() const { return Refused() ? certificate_ : nullptr; }
    std::optional<CertFingerprint> Fingerprint() const { return Refused() ? fingerprint_ : std::nullopt; }
    DWORD IgnoredFlags() const { return Refused() ? ignoredFlags_ : 0; }

    // Keeps a reference to `certificate`. Only the first refusal counts.
    void MarkRefused(PCCERT_CONTEXT certificate, const std::optional<CertFingerprint>& fingerprint, DWORD ignoredFlags);

private:
    std::atomic<bool> refused_{false};
    PCCERT_CONTEXT certificate_ = nullptr;
    std::optional<CertFingerprint> fingerprint_;
    DWORD ignoredFlags_ = 0;
};

// The decision itself. `ignoredFlags`: the certificate's errors that the request's ignore bits covered.
bool PassesCertificateBinding(const CertificateBinding& binding, PCCERT_CONTEXT leaf, DWORD ignoredFlags,
                              CertificateCheckMark& mark);

// Installs the check on a request before it is sent. FALSE with the last error when the request refuses
// it. On Windows the same check runs in the request's sending notification, where the server certificate
// is already at hand; this function is the only place that knows which.
BOOL InstallCertificateBinding(HINTERNET request, CertificateBinding binding,
                               std::shared_ptr<CertificateCheckMark> mark);

}  // namespace tessolink::session
