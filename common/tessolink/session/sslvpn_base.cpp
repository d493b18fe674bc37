// The engine's construction, reset and destruction.
#include "common/tessolink/session/sslvpn_base.h"

#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/shared_event.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/process.h"
#include "platform/win32/sddl.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

namespace {

// Waiting, setting and resetting for every account (SYNCHRONIZE | EVENT_MODIFY_STATE), everything for the
// system and the administrators; nobody else may change the event's security.
constexpr const char16_t* kWebSessionEventSddl = u"D:P(A;;0x00100002;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

constexpr DWORD kWebSessionWaitMs = 1000;

void CloseIfOpen(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

void CloseMarker(std::atomic<HANDLE>& marker) {
    HANDLE held = marker.exchange(nullptr);
    if (held == nullptr) return;
    ReleaseMutex(held);
    CloseHandle(held);
}

}  // namespace

CSslvpnBase::CSslvpnBase() {
    setThreadLocale();
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) m_dwShadowSessionId = session;
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hWebSessionThreadIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    InitializeCriticalSection(&m_csAgent);
    InitializeCriticalSection(&m_csConnect);
    InitializeCriticalSection(&m_csTrust);
    BaseInit();
    m_hWebSessionEvent = CreateGlobalEvent(kWebSessionEventName);
    if (m_hWebSessionEvent == nullptr) {
        SslvpnLog(0, "CSslvpnBase: the web-session event could not be made (error %d).",
                  static_cast<int>(GetLastError()));
    }
    m_dwProcessId = GetCurrentProcessId();
    m_strProcessIdA = std::to_string(m_dwProcessId);
    m_strProcessIdW.assign(m_strProcessIdA.begin(), m_strProcessIdA.end());
}

CSslvpnBase::~CSslvpnBase() {
    // The background threads hold `this`: they end before anything they use goes.
    StopBackgroundThreads();
    CloseIfOpen(m_hHostCheckWakeEvent);
    if (m_pClientCert != nullptr) CertFreeCertificateContext(m_pClientCert);
    m_pClientCert = nullptr;

    if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
    // Gives a web-session thread that is still leaving up to a second to go; none running, no wait. The
    // web-session event is no sign that it left: it may stay set for seconds.
    if (m_hWebSessionThreadIdle != nullptr) WaitForSingleObject(m_hWebSessionThreadIdle, kWebSessionWaitMs);
    // A web-session thread inside a handler (a logout, the agent's disconnect request) finishes it before
    // what it uses goes; the handler's own time-outs bound this wait.
    if (m_bWebSessionHandlerRunning != 0 && m_hWebSessionThreadIdle != nullptr) {
        WaitForSingleObject(m_hWebSessionThreadIdle, INFINITE);
    }
    CloseIfOpen(m_hStopEvent);
    CloseIfOpen(m_hWebSessionEvent);
    CloseIfOpen(m_hWebSessionThreadIdle);

    {
        standin::CriticalSectionLock lock(m_csAgent);
        if (m_pSslvpnAgent) m_pSslvpnAgent->ReleaseWithoutDisconnect();
        m_pSslvpnAgent.reset();
    }
    m_pDaemonController.reset();
    CloseMarker(m_hConnectedMutex);
    WipeCredentials();
    WipeSamlFormData();
    DeleteCriticalSection(&m_csAgent);
    DeleteCriticalSection(&m_csConnect);
    DeleteCriticalSection(&m_csTrust);
}

void CSslvpnBase::StopBackgroundThreads() {
    EndHostCheckThread();
    // A push request still waiting at the gateway is cancelled rather than waited for.
    SettleKvtPushRequest();
}

void CSslvpnBase::BaseInit() {
    SslvpnLog(3, "%s() called. this=%p", "CSslvpnBase::BaseInit", static_cast<const void*>(this));
    m_bConnectingCanceled = 0;
    m_strLastErrorText.Empty();
    m_strKvgErrorText.Empty();
    m_dwKvgErrno = 0;
    m_dwReconnectTick = 0;
    m_bConnected = 0;
    m_bNoAutoReconnect = 0;
    m_bAutoReconnecting = 0;
    m_bSaveProxyCredential = 0;
    m_bProxyLogonReady = 0;
    m_bKesvaSslvpnInitOk = 0;
    m_nRemoteAuthTimeout = 0;
    m_nHostCheckInterval = 0;

    m_pDaemonController.reset();
    {
        standin::CriticalSectionLock lock(m_csAgent);
        m_pSslvpnAgent.reset();  // its destructor disconnects a tunnel whose pipe is open
    }
    ReleaseConnectionObjects();
    m_nConnectionTime = 0;
    m_dwLastTraffic1 = 0;
    m_dwLastTraffic2 = 0;
    m_ullTraffic1 = 0;
    m_ullTraffic2 = 0;

    m_strTokenCode.Empty();
    m_nReconnectTries = 0;
    m_bProxyDlgVisible = 0;
    m_bUtf8Page = 0;
    m_bPinDlgVisible = 0;
    WipeCredentials();

    if (m_optionOp.GetDisableSavePassword() != 0) m_optionOp.ClearAllProfilePassword();
    m_bKeepConnectionAlive = m_optionOp.GetKeepConnectionAlive();
}

void CSslvpnBase::ReleaseConnectionObjects() {
    // The disconnect normally released both; a connection that ended another way must not leak them.
    CloseMarker(m_hConnectedMutex);
    if (m_pClientCert != nullptr) CertFreeCertificateContext(m_pClientCert);
    m_pClientCert = nullptr;
}

void CSslvpnBase::WipeCredentials() {
    WipeCString(m_strPass);
    WipeCString(m_strSavedPass);
    WipeCString(m_strProxyPass);
    WipeCString(m_strTokenCode);
    m_strPassUtf8.Wipe();
    m_strUserUtf8.Wipe();
    m_strEncodedBody.Wipe();
    m_strLoginBody.Wipe();
    m_strPageA.Wipe();
    m_strPushBody.Wipe();
    m_strPushCookie.Wipe();
    m_strChangedPassword.Wipe();
}

HANDLE CSslvpnBase::CreateGlobalEvent(const WCHAR* name) {
    return tessolink::session::CreateSharedEvent(name, kWebSessionEventSddl, TRUE, FALSE);
}
