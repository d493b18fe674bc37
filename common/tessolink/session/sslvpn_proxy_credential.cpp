// The answer to the tunnel service's request for proxy credentials: the proxy prompt, the credentials
// kept in or removed from the service, and the logon handed over for the running tunnel.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/codepage.h"

namespace {

// The narrow form the service's text fields carry, in a string that is wiped when it goes.
SecureString Narrow(const CString& text) {
    SecureString out;
    if (text.IsEmpty()) return out;
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    const int written = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), out.data(), needed,
                                            nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace

bool CSslvpnBase::AnswerProxyLogonRequest() {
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
        if (!m_strProxyServer.IsEmpty() && !m_strProxyUser.IsEmpty()) m_bProxyLogonReady = 1;
    }
    m_bProxyDlgVisible = 0;
    if (m_bProxyLogonReady == 0) return false;

    SslvpnLog(3, "UpdateKesvaSslvpnStatus:needProxyLogonInfo:%d\n", static_cast<int>(m_vpnStatus.needProxyLogonInfo));
    m_vpnStatus.needProxyLogonInfo = 0;
    CString logon = m_strProxyUser + u":" + m_strProxyPass;
    SecureString narrow = Narrow(logon);
    WipeCString(logon);
    m_pSslvpnAgent->SetSslvpnProxyLogonInfo(narrow.c_str(), &m_vpnStatus);
    narrow.Wipe();
    return true;
}

void CSslvpnBase::SaveProxyCredential() {
    standin::CriticalSectionLock lock(m_csAgent);
    if (!m_pSslvpnAgent || m_strProxyServer.IsEmpty() || m_strProxyUser.IsEmpty() || m_strProxyPass.IsEmpty()) {
        return;
    }
    CString user = m_strProxyUser;
    CString password = m_strProxyPass;
    CString credential = m_strProxyServer + u"," + CrossProcessProtectString(user, 1) + u"," +
                         CrossProcessProtectString(password, 1);
    WipeCString(password);
    SecureString narrow = Narrow(credential);
    WipeCString(credential);
    m_pSslvpnAgent->SaveSslvpnProxyLogonCredential(narrow.c_str(), &m_vpnStatus);
    narrow.Wipe();
}

void CSslvpnBase::ClearProxyCredential() {
    standin::CriticalSectionLock lock(m_csAgent);
    if (!m_pSslvpnAgent || m_strProxyServer.IsEmpty()) return;
    const SecureString narrow = Narrow(m_strProxyServer);
    m_pSslvpnAgent->SaveSslvpnProxyLogonCredential(narrow.c_str(), &m_vpnStatus);
}

int CSslvpnBase::IsProxyAuthorizationOk(void* session, void* request, int, int& needAuth) {
    SslvpnLog(3, "CSvlauncherDlg::IsProxyAuthenticationOk() Called.");
    needAuth = 0;
    if (session == nullptr || request == nullptr) return 0;
    SslvpnLog(3, "Fail to query HTTP_QUERY_STATUS_CODE");
    return 0;
}
