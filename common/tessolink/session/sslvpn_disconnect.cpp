// The tunnel coming up and going down as the engine sees it, and every way of ending a connection: the
// user's disconnect, the forced one, and the service request with its wait for the virtual adapter.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/tunnel/connected_marker.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/sddl.h"
#include "platform/win32/system_time.h"
#include "platform/win32/waits.h"

namespace {

// Waiting for every account (SYNCHRONIZE), everything for the system and the administrators.
constexpr const char16_t* kConnectedMarkerSddl = u"D:P(A;;0x00100000;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

constexpr DWORD kAdapterLookMs = 100;
constexpr DWORD kAdapterWaitMs = 10000;

HANDLE CreateConnectedMarker() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kConnectedMarkerSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = TRUE;
    HANDLE marker = CreateMutexW(&attributes, TRUE, tessolink::tunnel::kConnectedMarkerMutexName);
    LocalFree(descriptor);
    return marker;
}

// Until the virtual adapter reports down, looking every 100 ms, for at most 10 s from the first look.
// An adapter that cannot be asked counts as still up.
void WaitForAdapterDown() {
    DWORD firstLook = 0;
    for (bool first = true;; first = false) {
        Sleep(kAdapterLookMs);
        const DWORD now = GetTickCount();
        if (first) firstLook = now;
        int up = 0;
        if (IsKvsvnicUp(&up) != 0) {
            SslvpnLog(0, "IsKvsvnicUp() failed.");
            up = 1;
        }
        if (up == 0) return;
        if (static_cast<DWORD>(now - firstLook) >= kAdapterWaitMs) return;
    }
}

}  // namespace

void CSslvpnBase::AfterConnected() {
    SslvpnLog(2, "%s() Called.", "CSslvpnBase::AfterConnected");
    StartHostCheckThread();
    m_bConnected = 1;
    m_nConnectionTime = 0;
    m_bNoAutoReconnect = 0;
    m_nReconnectTries = 0;
    if (m_hConnectedMutex.load() == nullptr) {
        HANDLE marker = CreateConnectedMarker();
        if (marker == nullptr) {
            SslvpnLog(0, "%s() the connected marker could not be made (error %d).", "CSslvpnBase::AfterConnected",
                      static_cast<int>(GetLastError()));
        }
        HANDLE none = nullptr;
        // Another thread that made one first keeps its own.
        if (marker != nullptr && !m_hConnectedMutex.compare_exchange_strong(none, marker)) CloseHandle(marker);
    }
}

void CSslvpnBase::AfterDisconnected() {
    SslvpnLog(2, "%s() Called.", "CSslvpnBase::AfterDisconnected");
    const int loggedOut = SendLogoutRequest();
    if (HANDLE marker = m_hConnectedMutex.exchange(nullptr); marker != nullptr) {
        ReleaseMutex(marker);  // fails harmlessly on a thread that does not own it
        CloseHandle(marker);
    }
    StopHostCheckThread();
    // After a failed logout the handles stay for the next login, which closes them.
    if (loggedOut != 0) {
        if (m_hConnect != nullptr) WinHttpCloseHandle(m_hConnect);
        m_hConnect = nullptr;
        if (m_hSession != nullptr) WinHttpCloseHandle(m_hSession);
        m_hSession = nullptr;
    }
    m_nConnectionTime = 0;
    m_dwLastTraffic1 = 0;
    m_dwLastTraffic2 = 0;
    m_ullTraffic1 = 0;
    m_ullTraffic2 = 0;
    m_dwReconnectTick = GetTickCount();
    if (PCCERT_CONTEXT certificate = m_pClientCert.exchange(nullptr); certificate != nullptr) {
        CertFreeCertificateContext(certificate);
    }
    // Under the agent lock, as the proxy step that fills it: two disconnects may run at once.
    standin::CriticalSectionLock lock(m_csAgent);
    WipeCString(m_strProxyPass);
}

int CSslvpnBase::DisconnectKesvaSslvpn(int& error) {
    SslvpnLog(3, "%s() Called.", "CSslvpnBase::DisconnectKesvaSslvpn");
    error = 0;
    {
        standin::CriticalSectionLock lock(m_csAgent);
        if (m_pSslvpnAgent) {
            _STATUS scratch{};
            if (m_pSslvpnAgent->DisconnectSslvpn(&scratch) == 0) {
                SslvpnLog(0, "DisconnectSslvpn() failed.");
                error = -1;
                return 0;
            }
            m_pSslvpnAgent->GetSslvpnStatus(&m_vpnStatus);
            WaitForAdapterDown();
        }
    }
    // Without the proxy step: a service that keeps asking for proxy credentials would otherwise make
    // the disconnect call itself again without end.
    UpdateSslvpnStatus();
    return 1;
}

void CSslvpnBase::OnDisconnect() {
    standin::CriticalSectionLock lock(m_csConnect);
    m_bNoAutoReconnect = 1;
    m_bConnected = 0;
    m_bWebSessionActive = 0;
    SslvpnLog(3, "%s:%d call DisconnectKesvaSslvpn.\n", "CSslvpnBase::OnDisconnect", __LINE__);
    int error = 0;
    DisconnectKesvaSslvpn(error);
    AfterDisconnected();
    // The connection ends on purpose: the logout above was the last request the token was needed for.
    WipeSamlFormData();
}

void CSslvpnBase::ForceDisconnect(int noAutoReconnect) {
    {
        standin::CriticalSectionLock lock(m_csAgent);
        // A new agent has never opened its pipe: its disconnect request fails and only the clean-up runs.
        if (!m_pSslvpnAgent) m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
        if (!m_pSslvpnAgent) {
            SslvpnLog(3, "CSslvpnBase::ForceDisconnect(%d): m_pSslvpnAgent==NULL\n", noAutoReconnect);
            return;
        }
    }
    m_bNoAutoReconnect = noAutoReconnect;
    SslvpnLog(3, "%s:%d call DisconnectKesvaSslvpn.\n", "CSslvpnBase::ForceDisconnect", __LINE__);
    int error = 0;
    DisconnectKesvaSslvpn(error);
    AfterDisconnected();
    // The connection ends on purpose: the logout above was the last request the token was needed for.
    WipeSamlFormData();
}
