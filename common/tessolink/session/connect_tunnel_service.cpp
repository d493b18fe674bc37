// The connect driver's use of the tunnel service: bringing up its client, and the requests that depend
// on the gateway's name. Every use of the agent holds the agent lock, since the web-session thread may
// reset the engine (and delete the agent) meanwhile; callers that hold the connect lock take it first.
#include <cstring>
#include <new>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace {

constexpr const char* kAdapterName = "kesvassl";
constexpr const char* kWelcomeText = "Welcome to KesvaClient SSL VPN";
constexpr DWORD kServiceStartWaitMs = 1000;

// The text as UTF-8 for a request; an unpaired surrogate becomes U+FFFD, as the conversion does on
// Windows without its strict flag.
std::string ToRequestText(const WCHAR* text) { return standin::Utf16ToUtf8(std::u16string_view(text)); }

}  // namespace

int CSslvpnBase::InitKesvaSslvpn(int& error) {
    SslvpnLog(3, "%s() called.", "CSslvpnBase::InitKesvaSslvpn");
    if (m_bKesvaSslvpnInitOk != 0) {
        SslvpnLog(1, "KesvaSslvpn has been initialized, exit.");
        return 1;
    }
    standin::CriticalSectionLock agentLock(m_csAgent);
    std::memset(&m_vpnStatus, 0, sizeof m_vpnStatus);
    strncpy_s(m_vpnStatus.szAdapterName, sizeof m_vpnStatus.szAdapterName, kAdapterName, _TRUNCATE);
    strncpy_s(m_vpnStatus.szMessage, sizeof m_vpnStatus.szMessage, kWelcomeText, _TRUNCATE);
    m_dwLastTraffic1 = 0;
    m_dwLastTraffic2 = 0;
    m_ullTraffic1 = 0;
    m_ullTraffic2 = 0;

    if (!m_pSslvpnAgent) m_pSslvpnAgent.reset(new (std::nothrow) CSslvpnAgent());
    if (!m_pSslvpnAgent) {
        SslvpnLog(0, "Can not init m_pSslvpnAgent");
        error = -1;
        return 0;
    }
    if (!m_pDaemonController) m_pDaemonController.reset(new (std::nothrow) CDaemonController());
    if (!m_pDaemonController) {
        SslvpnLog(0, "Can not init m_pDaemonController");
        error = -2;
        return 0;
    }
    if (m_pDaemonController->IsDaemonInstalled() == 0) {
        SslvpnLog(3, "CSvlauncherDlg::InitKesvaSslvpn(): Daemon is NOT installed");
        error = -4;
        return 0;
    }
    if (m_pDaemonController->IsSslvpnServiceRunning() == 0) {
        if (m_pDaemonController->StartSslvpnService() == 0) {
            SslvpnLog(0, "StartSslvpnService failed.");
            error = -5;
            return 0;
        }
        Sleep(kServiceStartWaitMs);
    }
    if (m_pSslvpnAgent->Initialize() == 0) {
        SslvpnLog(0, "Fail to initialize SslvpnAgent.");
        error = -6;
        return 0;
    }
    if (m_pSslvpnAgent->GetSslvpnStatus(&m_vpnStatus) == 0) {
        SslvpnLog(0, "Failed to get SslvpnStatus.");
        error = -7;
        return 0;
    }
    m_bKesvaSslvpnInitOk = 1;
    return 1;
}

int CSslvpnBase::ResolveFQDN(const WCHAR* host, int ipv4Only) {
    standin::CriticalSectionLock agentLock(m_csAgent);
    int error = 0;
    if (InitKesvaSslvpn(error) == 0) return 0;
    if (host == nullptr) return 0;
    const std::string name = ToRequestText(host);
    _STATUS scratch{};
    const int sent = ipv4Only != 0 ? m_pSslvpnAgent->ResolveFQDNIPv4Only(name.c_str(), &scratch)
                                   : m_pSslvpnAgent->ResolveFQDN(name.c_str(), &scratch);
    return sent != 0 ? 1 : 0;
}

void CSslvpnBase::RemoveFQDNFromHosts() {
    standin::CriticalSectionLock agentLock(m_csAgent);
    int error = 0;
    if (InitKesvaSslvpn(error) == 0) return;
    _STATUS scratch{};
    m_pSslvpnAgent->RemoveFQDNFromHosts(&scratch);
}

int CSslvpnBase::SortRedundantConnection(const WCHAR* servers) {
    standin::CriticalSectionLock agentLock(m_csAgent);
    int error = 0;
    if (InitKesvaSslvpn(error) == 0) return 0;
    if (servers == nullptr) return 0;
    // The ANSI code page is UTF-8 here.
    const std::string list = ToRequestText(servers);
    _STATUS scratch{};
    return m_pSslvpnAgent->SortSslvpnRedundantServers(list.c_str(), &scratch) != 0 ? 1 : 0;
}
