// CSslvpnBase: asking the user about the gateway's certificate, and the revocation message.
#include <string>

#include "common/tessolink/config/user_answer_wait.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/server_cert_warning.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/mfc/message_box.h"
#include "platform/suite/utilsdll/settings.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/wts.h"

namespace {

constexpr UINT kUntrustedIssuerText = 16983;
constexpr UINT kSecurityAlertCaption = 16984;
constexpr UINT kRevokedText = 17001;
// The request source whose questions go to the user's session.
constexpr DWORD kSessionMessageSource = 5;

CString LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// A certificate context freed at the end of the scope.
class ServerCertificate {
public:
    // The context WinHTTP hands out belongs to the caller and must be freed. A failed query leaves
    // null, which the destructor skips and Get() passes on.
    explicit ServerCertificate(void* request) {
        DWORD size = sizeof context_;
        if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &context_, &size)) context_ = nullptr;
    }
    ~ServerCertificate() {
        if (context_ != nullptr) CertFreeCertificateContext(context_);
    }
    // A copy would free the same context twice.
    ServerCertificate(const ServerCertificate&) = delete;
    ServerCertificate& operator=(const ServerCertificate&) = delete;
    PCCERT_CONTEXT Get() const { return context_; }

private:
    PCCERT_CONTEXT context_ = nullptr;
};

}  // namespace

// The certificate is only lent to the question: it lives until AskAboutServerCert returns and is
// freed here. A null one is still passed on, because the session message does not need it.
int CSslvpnBase::ShowServerCerttificateWarningMessage(void* request, DWORD secureFlags) {
    ServerCertificate certificate(request);
    return AskAboutServerCert(certificate.Get(), secureFlags);
}

// Returns 1 only for a clear yes. A user's refusal also sets m_bConnectingCanceled, while strict
// mode, a message that could not be sent, a timeout or a missing certificate return 0 and leave
// that flag alone.
int CSslvpnBase::AskAboutServerCert(PCCERT_CONTEXT certificate, DWORD secureFlags) {
    if (IsSslvpnStrictServerCertValidationEnabled() != 0) {
        SslvpnLog(kSslvpnLogWarning, "Strict server certificate validation: certificate errors 0x%X are not accepted",
                  secureFlags);
        return 0;
    }
    if (m_dwRequestSource == kSessionMessageSource) {
        DWORD session = 0;
        // In shadow mode the session is the one IsShadowMode fills in; otherwise it is this
        // process's own, or 0 if that cannot be found.
        if (IsShadowMode(session) == 0 && !ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0;
        CString text = LoadText(kUntrustedIssuerText);
        CString caption = LoadText(kSecurityAlertCaption);
        // A user who never answers must not hold the connect thread: the wait is bounded.
        const DWORD timeoutSeconds = tessolink::config::UserAnswerWaitMs() / 1000;
        DWORD response = 0;
        // Lengths are in bytes without the terminator, so a caption of 10 characters is passed as
        // 20. The final TRUE makes the call wait, so response holds the answer when it returns.
        BOOL sent = WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, session, caption.GetBuffer(),
                                    static_cast<DWORD>(caption.GetLength() * sizeof(WCHAR)), text.GetBuffer(),
                                    static_cast<DWORD>(text.GetLength() * sizeof(WCHAR)), MB_YESNO | MB_ICONWARNING,
                                    timeoutSeconds, &response, TRUE);
        caption.ReleaseBuffer();
        text.ReleaseBuffer();
        if (!sent) {
            SslvpnLog(kSslvpnLogError, "The certificate question could not be sent to session %u (error %u)", session,
                      static_cast<DWORD>(GetLastError()));
            return 0;
        }
        if (response == static_cast<DWORD>(IDYES)) return 1;
        if (response == static_cast<DWORD>(IDNO)) {
            SslvpnLogW(kSslvpnLogDebug, u"%ws %d this->m_bConnectingCanceled = TRUE", u"ShowServerCerttificateWarningMessage",
                       __LINE__);
            m_bConnectingCanceled = 1;
            return 0;
        }
        // Neither yes nor no, as when the time runs out: the certificate is refused, but the
        // connection is not marked as cancelled by the user.
        SslvpnLog(kSslvpnLogWarning, "The certificate question to session %u ended with %u: refused", session, response);
        return 0;
    }

    // The dialog displays the certificate itself, so without one there is nothing to ask about and
    // the answer is no.
    if (certificate == nullptr) {
        SslvpnLog(kSslvpnLogDebug, "%s:%d Failed to call call WinHttpQueryOption.\n", "ShowServerCerttificateWarningMessage",
                  __LINE__);
        return 0;
    }
    tessolink::session::CServerCertWarning dialog;
    dialog.SetCertContext(certificate);
    // Any result but IDOK, closing the dialog included, counts as the user cancelling the
    // connection.
    if (standin::mfc::RunModal(dialog) == IDOK) return 1;
    m_bConnectingCanceled = 1;
    return 0;
}

// Only informs: no answer is read, so a revoked certificate cannot be accepted here.
void CSslvpnBase::ShowServerCertRevokedMessage() {
    SslvpnLog(kSslvpnLogError, "The gateway's certificate has been revoked");
    OpenMessageBoxFromKesvaTray(LoadText(kSecurityAlertCaption), LoadText(kRevokedText), 1);
}
