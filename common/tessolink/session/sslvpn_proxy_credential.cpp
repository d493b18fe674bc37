// The answer to the tunnel service's request for proxy credentials: the proxy prompt, the credentials
// kept in or removed from the service, and the logon handed over for the running tunnel.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/secret_utf8.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/tunnel/tunnel_layer.h"

using tessolink::session::SecretToUtf8;

// ReadStatus calls this with m_csAgent held, and saving or clearing enters that section again,
// which Windows allows on the owning thread. On false, ReadStatus releases it and disconnects.
bool CSslvpnBase::AnswerProxyLogonRequest() {
    // While this is set, ReadStatus starts no second prompt, and RefreshConnection adds no
    // connection time and does not reconnect.
    m_bProxyDlgVisible = 1;
    m_bProxyLogonReady = 0;
    m_strProxyUser.Empty();
    WipeCString(m_strProxyPass);
    int save = 0;
    if (GetProxyAuthenticationInformation(m_strProxyUser, m_strProxyPass, m_strProxyServer, save, m_strConnName) !=
        0) {
        if (save != 0) {
            SaveProxyCredential();
        } else {
            ClearProxyCredential();
        }
        // An empty password still counts as an answer: user "bob" alone is handed over as "bob:".
        if (!m_strProxyServer.IsEmpty() && !m_strProxyUser.IsEmpty()) m_bProxyLogonReady = 1;
    }
    m_bProxyDlgVisible = 0;
    if (m_bProxyLogonReady == 0) return false;

    SslvpnLog(3, "UpdateKesvaSslvpnStatus:needProxyLogonInfo:%d\n", static_cast<int>(m_vpnStatus.needProxyLogonInfo));
    m_vpnStatus.needProxyLogonInfo = 0;
    CString logon = m_strProxyUser + u":" + m_strProxyPass;
    SecureString narrow = SecretToUtf8(logon);
    WipeCString(logon);
    m_pSslvpnAgent->SetSslvpnProxyLogonInfo(narrow.c_str(), &m_vpnStatus);
    narrow.Wipe();
    return true;
}

void CSslvpnBase::SaveProxyCredential() {
    standin::CriticalSectionLock lock(m_csAgent);
    // Saving is stricter than the logon: without a password nothing is sent to the service.
    if (!m_pSslvpnAgent || m_strProxyServer.IsEmpty() || m_strProxyUser.IsEmpty() || m_strProxyPass.IsEmpty()) {
        return;
    }
    CString user = m_strProxyUser;
    CString password = m_strProxyPass;
    // Only user and password are protected, each on its own; the result reads server,protected
    // user,protected password.
    CString credential = m_strProxyServer + u"," + CrossProcessProtectString(user, 1) + u"," +
                         CrossProcessProtectString(password, 1);
    // Only the local copy goes: m_strProxyPass is still needed for the logon text built after this
    // returns.
    WipeCString(password);
    SecureString narrow = SecretToUtf8(credential);
    WipeCString(credential);
    m_pSslvpnAgent->SaveSslvpnProxyLogonCredential(narrow.c_str(), &m_vpnStatus);
    narrow.Wipe();
}

void CSslvpnBase::ClearProxyCredential() {
    standin::CriticalSectionLock lock(m_csAgent);
    if (!m_pSslvpnAgent || m_strProxyServer.IsEmpty()) return;
    // The same agent call as a save, but given the server alone, with no comma or credential after
    // it.
    const SecureString narrow = SecretToUtf8(m_strProxyServer);
    m_pSslvpnAgent->SaveSslvpnProxyLogonCredential(narrow.c_str(), &m_vpnStatus);
}

int CSslvpnBase::IsProxyAuthorizationOk(void* session, void* request, int, int& needAuth) {
    SslvpnLog(3, "CSvlauncherDlg::IsProxyAuthenticationOk() Called.");
    needAuth = 0;
    if (session == nullptr || request == nullptr) return 0;
    SslvpnLog(3, "Fail to query HTTP_QUERY_STATUS_CODE");
    return 0;
}
