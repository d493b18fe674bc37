// The first page of a login: the SAML request of the single-sign-on kinds with its confirmation, or the
// login page; and the multiple-connection question that either may lead to.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/login_page_text.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"

using namespace tessolink::session;

namespace {

constexpr UINT kCaptionWarning = 16976;
constexpr UINT kTextMultipleConnection = 16978;

}  // namespace

int CSslvpnBase::ConfirmMultipleConnection(LoginConversationState& state, bool logCancel) {
    CString caption;
    CString text;
    caption.LoadString(kCaptionWarning);
    text.LoadString(kTextMultipleConnection);
    if (OpenMessageBoxFromKesvaTray(caption, text, 0) != 0) return 1;

    LoginGet(state, paths::kLogout, false);
    if (m_hConnect != nullptr) WinHttpCloseHandle(m_hConnect);
    m_hConnect = nullptr;
    ScrubFreedMemory();
    if (m_hSession != nullptr) WinHttpCloseHandle(m_hSession);
    m_hSession = nullptr;
    if (logCancel) SslvpnLogW(kSslvpnLogInfo, u"%ws %d this->m_bConnectingCanceled = TRUE", u"DoConnect", __LINE__);
    m_bConnectingCanceled = 1;
    return 0;
}

int CSslvpnBase::LoginFirstPage(LoginConversationState& state, const LoginRequest& request, int& error) {
    const DWORD kind = m_dwVPNType;
    if (kind != kesvavpn::SSL_USER_LOGIN) {
        if (SendSamlRequest(state, request, error) == 0) return 0;
        if (m_strPage.Find(markers::kLoginConfirm) >= 0) {
            if (ConfirmMultipleConnection(state, true) == 0) {
                error = 0;
                return 0;
            }
            // A gateway may set the session cookie only on the confirmation's reply.
            LoginGet(state, paths::kLoginConfirmAccept, state.cookie.empty());
        }
        return 1;
    }

    m_strLastErrorText.Empty();
    CString path(paths::kLogin);
    if (!request.realm.IsEmpty()) {
        path += u"?realm=";
        path += EncodeRealm(request.realm);
    }
    m_bAddHeaderFailed = 0;
    if (!LoginGet(state, path, state.cookie.empty())) {
        error = m_ErrorForGetWeb != 0 ? static_cast<int>(m_ErrorForGetWeb) : kLoginPageFailed;
        return 0;
    }
    m_strPage = PageTextOfBytes(state.reply);

    LoginPageFacts facts = ReadLoginPage(state.reply, state.contentType);
    if (facts.hasAuthTimeout) {
        int seconds = LoginPageAuthTimeoutSeconds(state.infoAuthTimeout, facts);
        if (seconds != 0) {
            m_nRemoteAuthTimeout = seconds;
            SetLoginReceiveTimeout(seconds);
        }
        SslvpnLog(kSslvpnLogDebug, "RemoteAuthTimeout=%d\n", facts.authTimeout);
    }
    m_bUtf8Page = facts.utf8 ? 1 : 0;
    state.codeField = facts.codeField;

    m_bResponseWaitingForProcess = 0;
    int pki = DoPkiUserHostCheck(m_strPage, state.reply);
    if (pki < 0) {
        SslvpnLog(kSslvpnLogDebug, "DoPkiUserHC()=%d\n", pki);
        error = pki + kLoginPkiHostCheckBase;
        return 0;
    }
    if (pki == 1) {
        m_strPage = PageTextOfBytes(state.reply);
        state.hostCheckPosted = true;
        m_bResponseWaitingForProcess = 1;
    }
    return 1;
}
