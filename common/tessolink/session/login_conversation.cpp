// The login conversation: one complete web login to the gateway over one WinHTTP session, ending with
// the hand-over of the session to the tunnel service. The steps live in the login_*.cpp files beside
// this one, in the order they run.
#include "common/tessolink/session/login_conversation.h"

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/vpn_state_log.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"

using namespace tessolink::session;

LoginConversationState::~LoginConversationState() {
    WipeStdString(cookie);
    WipeStdString(reply);
    WipeCString(body);
}

int CSslvpnBase::RunLoginConversation(const LoginRequest& request, int& error, _STATUS& status) {
    SslvpnLogW(kSslvpnLogInfo, u"Called. Server=%s, realm=%s, username=%s", request.host.GetString(),
               request.realm.GetString(), request.user.GetString());
    SetVpnStateLogInfo(request.connection, request.user, request.host);
    m_infoXml.Reset();
    m_nVPN_KVT_AUTO_PUSH_State = 0;
    UpdateConnectingStatus(kStatusLoginStarted);

    const DWORD kind = m_dwVPNType;
    if (request.host.IsEmpty() || request.port == 0 ||
        (kind == kesvavpn::SSL_USER_LOGIN && request.user.IsEmpty() && m_bCertOnlyLogin == 0)) {
        error = kLoginBadArgument;
        return 0;
    }
    // Only these kinds have a conversation; another would act on whatever page the last login left.
    if (kind != kesvavpn::SSL_USER_LOGIN && kind != 1 && kind != 2 && kind != 4) {
        SslvpnLog(kSslvpnLogError, "%s() login kind %u has no conversation", "CSslvpnBase::DoConnect", kind);
        error = kLoginBadArgument;
        return 0;
    }

    m_strLastErrorText.Empty();
    m_strKvgErrorText.Empty();
    m_dwKvgErrno = 0;
    m_bAcceptServerCert = 0;
    m_bConnectingCanceled = 0;
    m_bTokenRequested = 0;
    m_strPage.Empty();
    m_strPageA.Wipe();
    m_remoteAddr = {};
    ApplyServerCertLoginRule();

    LoginConversationState state;
    error = 0;
    if (LoginOpenGateway(state, request, error) == 0) return 0;
    if (LoginFirstPage(state, request, error) == 0) return 0;
    if (LoginPasses(state, request, error) == 0) return 0;
    return LoginTunnel(state, request, error, status);
}

