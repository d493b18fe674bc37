// The hand-over of a logged-in session to the tunnel service, the reconnect that reuses its settings, and
// the gateway address as the service takes it.
//
// Every text goes to the service as UTF-8, cut between whole characters to the field that holds it, in a
// buffer that is wiped when it goes: the server text carries the tunnel cookie and the proxy logon a
// password. The agent lock is held from the first setting to the connect request and let go before the
// status read, which takes it itself and may end in a disconnect that takes the connect lock.
#include <cstring>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/bounded_utf8.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/unicode.h"
#include "platform/win32/winsock.h"

namespace {

// The sizes of the agent's fields for each text.
constexpr int kServerField = 4096;
constexpr int kSplitTunnelField = 4096;
constexpr int kProxyField = 512;
constexpr int kProxyLogonField = 128;
constexpr int kUserNameField = 128;

// A null text is the empty text.
std::u16string_view TextOf(const WCHAR* text) {
    return text != nullptr ? std::u16string_view(text, standin::WideLength(text)) : std::u16string_view();
}

// A UTF-8 copy for one request; "" when no memory is left, which the service treats as an unset field.
class NarrowText {
public:
    NarrowText(std::u16string_view text, int field) : text_(tessolink::session::WideToUtf8Bounded(buffer_, text, field)) {}
    const char* c_str() const { return text_ != nullptr ? text_ : ""; }

private:
    HeapByteBuffer buffer_;
    const char* text_;
};

}  // namespace

void CSslvpnBase::DoResolveSslvpnIpAddrInfo(SSL_VPN_IPADDR_INFO* info) {
    if (info == nullptr) return;
    if (m_remoteAddr.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&m_remoteAddr);
        std::memcpy(info->abIpv4, &v4->sin_addr, sizeof info->abIpv4);
    } else if (m_remoteAddr.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&m_remoteAddr);
        std::memcpy(info->abIpv6, &v6->sin6_addr, sizeof info->abIpv6);
    }
}

int CSslvpnBase::TakeConnectRecord(const _STATUS& record, int& error, _STATUS& status) {
    if (record.Rcode != 0) {
        error = -199;
        status = record;
        return 0;
    }
    // GetTraffic reports the service's raw counters of this moment until the next status read counts on.
    standin::CriticalSectionLock lock(m_csAgent);
    m_dwLastTraffic1 = record.dwTrafficCounter1;
    m_dwLastTraffic2 = record.dwTrafficCounter2;
    m_ullTraffic1 = record.dwTrafficCounter1;
    m_ullTraffic2 = record.dwTrafficCounter2;
    return 1;
}

int CSslvpnBase::ConnectKesvaSslvpn(const WCHAR* connectionName, const WCHAR* server, BYTE* const fingerprint,
                                    const WCHAR* user, const WCHAR* splitTunnelInfo, const char* xmlPath,
                                    int version, int exclusiveRouting, ULONG optionFlags, int& error,
                                    _STATUS& status) {
    UpdateConnectingStatus(kConnectingHandover);
    SslvpnLog(kSslvpnLogInfo, "called.");
    if (server == nullptr || splitTunnelInfo == nullptr) {
        SslvpnLog(kSslvpnLogError, "Invalid arguments. _pszServer=0x%p, _pszSplitTunnelInfo=0x%p",
                  static_cast<const void*>(server), static_cast<const void*>(splitTunnelInfo));
        error = -1;
        return 0;
    }

    _STATUS record{};
    // Under the agent lock: every setting and the connect request. 0 or a failure's code.
    auto handOver = [&]() -> int {
        if (!m_pSslvpnAgent || !m_pDaemonController) {
            SslvpnLog(kSslvpnLogError, "m_pSslvpnAgent=0x%p,m_pDaemonController=0x%p",
                      static_cast<const void*>(m_pSslvpnAgent.get()),
                      static_cast<const void*>(m_pDaemonController.get()));
            return -2;
        }
        CSslvpnAgent& agent = *m_pSslvpnAgent;
        UpdateConnectingStatus(kConnectingAgentReady);
        agent.PrepareToConnect();

        // The service sends no reply to the name; its record comes back all zeros.
        agent.SetSslvpnConnectionName(NarrowText(TextOf(connectionName), agent.GetConnNameSize()).c_str(),
                                      &m_vpnStatus);
        if (agent.SetSslvpnServer(NarrowText(TextOf(server), kServerField).c_str(), &m_vpnStatus) == 0) return -101;
        if (agent.SetSslvpnSplitTunnelInfo(NarrowText(TextOf(splitTunnelInfo), kSplitTunnelField).c_str(),
                                           &m_vpnStatus) == 0) {
            return -102;
        }
        if (!m_strProxyServer.IsEmpty()) {
            if (agent.SetSslvpnProxyInfo(NarrowText(m_strProxyServer.View(), kProxyField).c_str(), &m_vpnStatus) == 0)
                return -103;
            CString logon;
            if (!m_strProxyUser.IsEmpty() && !m_strProxyPass.IsEmpty()) logon = m_strProxyUser + u":" + m_strProxyPass;
            agent.SetSslvpnProxyLogonInfo(NarrowText(logon.View(), kProxyLogonField).c_str(), &m_vpnStatus);
            WipeCString(logon);
        } else if (agent.SetSslvpnProxyInfo("", &m_vpnStatus) == 0) {
            return -113;
        }
        const DWORD gatewayFlags = m_infoXml.m_dwFlags;
        agent.SetNeedUIDFlag((gatewayFlags & CSslvpnInfoXml::kFlagClientUniqueId) != 0 ? 1 : 0, &m_vpnStatus);
        agent.SetNeedQORSNFlag((gatewayFlags & CSslvpnInfoXml::kFlagSerialNumber) != 0 ? 1 : 0, &m_vpnStatus);
        agent.SetDualStack(m_dwDualStackMode, &m_vpnStatus);
        agent.SetSslvpnXML(xmlPath != nullptr ? xmlPath : "", &m_vpnStatus);
        SslvpnLog(kSslvpnLogDebug, "before calling SetSslvpnServerCertFingerprint");
        agent.SetSslvpnServerCertFingerprint(fingerprint, &m_vpnStatus);
        SslvpnLog(kSslvpnLogDebug, "after calling SetSslvpnServerCertFingerprint");
        if (agent.SetSslvpnVersion(static_cast<DWORD>(version), &m_vpnStatus) == 0) return -104;

        agent.SetSslvpnExclusiveRouting(static_cast<DWORD>(exclusiveRouting));
        agent.SetSslvpnConnOptionsFlagBits(optionFlags);
        agent.SetSslvpnUsername(NarrowText(TextOf(user), kUserNameField).c_str());
        SSL_VPN_IPADDR_INFO address{};
        DoResolveSslvpnIpAddrInfo(&address);
        agent.SetSslvpnIpAddrInfo(&address);
        if (agent.ConnectSslvpn(&record) == 0) return -105;
        m_vpnStatus = record;
        return 0;
    };
    int failure = 0;
    {
        standin::CriticalSectionLock lock(m_csAgent);
        failure = handOver();
    }
    if (failure != 0) {
        error = failure;
        return 0;
    }
    UpdateConnectingStatus(kConnectingAccepted);
    if (TakeConnectRecord(record, error, status) == 0) return 0;

    SetProxyAuthDlgCancelClicked(0);
    bool disconnected = false;
    if (ReadStatus(true, nullptr, &disconnected) == 0) {
        error = -106;
        return 0;
    }
    if (IsProxyAuthDlgCancelClicked() != 0) {
        SslvpnLog(kSslvpnLogDebug, "%s:%d call DisconnectKesvaSslvpn.\n", "CSslvpnBase::ConnectKesvaSslvpn", __LINE__);
        DisconnectKesvaSslvpn(error);
        error = -107;
        return 0;
    }
    // The proxy-credential step found no usable answer and took the tunnel down: not a connection.
    if (disconnected) {
        SslvpnLog(kSslvpnLogError, "%s() the tunnel was disconnected while its status was read.",
                  "CSslvpnBase::ConnectKesvaSslvpn");
        error = -107;
        return 0;
    }
    UpdateConnectingStatus(kConnectingTunnelUp);
    error = 0;
    return 1;
}

int CSslvpnBase::ReconnectKesvaSslvpn(int& error, _STATUS& status) {
    SslvpnLog(kSslvpnLogDebug, "Called.");
    _STATUS record{};
    int failure = 0;
    {
        standin::CriticalSectionLock lock(m_csAgent);
        if (!m_pSslvpnAgent || !m_pDaemonController) {
            SslvpnLog(kSslvpnLogError,
                      "Kesvasslvpn was not initialized. m_pSslvpnAgent=0x%p, m_pDaemonController=0x%p",
                      static_cast<const void*>(m_pSslvpnAgent.get()),
                      static_cast<const void*>(m_pDaemonController.get()));
            failure = -2;
        } else {
            m_pSslvpnAgent->SetSslvpnConnectEventStart(&record);
            m_pSslvpnAgent->SetSslvpnConnOptionsFlagBitsWithReconnectFlag();
            if (m_pSslvpnAgent->ConnectSslvpn(&record) == 0) {
                SslvpnLog(kSslvpnLogError, "m_pSslvpnAgent->ConnectSslvpn() failed.");
                failure = -105;
            } else {
                m_vpnStatus = record;
            }
        }
    }
    if (failure != 0) {
        error = failure;
        return 0;
    }
    if (TakeConnectRecord(record, error, status) == 0) return 0;
    error = 0;
    return 1;
}
