// The cross-process web-session disconnect: one process ends its own connection and sets the global
// event; the web-session thread of every process sees it, ends an active session at once and resets the
// event, while the signaller and the processes without a session reset it after a grace time, so that
// every process has seen it first.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/session/tick_interval.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/win32/events.h"
#include "platform/win32/system_time.h"
#include "platform/win32/waits.h"

namespace {

constexpr DWORD kOwnSignalResetMs = 2000;
constexpr DWORD kForeignSignalResetMs = 10000;
// While the event stays set, the thread looks again after this long instead of waking at once.
constexpr DWORD kSignalLookMs = 100;

}  // namespace

void CSslvpnBase::SetDisconnectEvent() {
    m_bWebSessionActive = 0;
    SslvpnLog(3, "%s:%d call DisconnectKesvaSslvpn.\n", "CSslvpnBase::SetDisconnectEvent", __LINE__);
    int error = 0;
    DisconnectKesvaSslvpn(error);
    AfterDisconnected();
    WipeSamlFormData();
    m_dwWebSignalTick = GetTickCount();
    m_bOwnSignal = 1;
    if (m_hWebSessionEvent != nullptr) SetEvent(m_hWebSessionEvent);
}

DWORD CSslvpnBase::SSSLVPNWebSessionDisconnectThread(void* engine) {
    setThreadLocale();
    if (engine == nullptr) return 0;
    return static_cast<CSslvpnBase*>(engine)->SSLVPNWebSessionDisconnectThread();
}

DWORD CSslvpnBase::SSLVPNWebSessionDisconnectThread() {
    // The destructor waits for this event before it frees what the thread uses; the handle is read once,
    // since the engine may be gone the moment the event is set.
    HANDLE idle = m_hWebSessionThreadIdle;
    if (idle != nullptr) ResetEvent(idle);
    HANDLE stop = m_hStopEvent;
    if (m_hWebSessionEvent != nullptr && stop != nullptr) {
        HANDLE waits[2] = {m_hWebSessionEvent, stop};
        while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
            // Marked before the stop event is looked at: a destructor that set it either sees the mark
            // and waits for this thread, or this thread sees the stop and handles nothing.
            m_bWebSessionHandlerRunning = 1;
            const bool stopping = WaitForSingleObject(stop, 0) != WAIT_TIMEOUT;
            if (!stopping) HandleWebSessionSignal();
            if (stopping) break;
            m_bWebSessionHandlerRunning = 0;
            // The event stays set until some process resets it: the next look comes after a pause.
            if (WaitForSingleObject(stop, kSignalLookMs) != WAIT_TIMEOUT) break;
            // Another process may have reset the event first (one that ended its session does so at once).
            // The signal this thread was timing is then over: a mark kept from it would date the next
            // signal from the old one and reset that at once, before the other processes have seen it.
            if (WaitForSingleObject(m_hWebSessionEvent, 0) == WAIT_TIMEOUT) {
                m_bOwnSignal = 0;
                m_bForeignSignalSeen = 0;
            }
        }
    }
    if (idle != nullptr) SetEvent(idle);
    return 0;
}

void CSslvpnBase::HandleWebSessionSignal() {
    const DWORD now = GetTickCount();
    if (m_bOwnSignal != 0) {
        if (tessolink::session::MoreThanSince(now, m_dwWebSignalTick, kOwnSignalResetMs)) {
            ResetEvent(m_hWebSessionEvent);
            m_bOwnSignal = 0;
        }
    } else if (m_bForeignSignalSeen != 0) {
        if (tessolink::session::MoreThanSince(now, m_dwWebSignalTick, kForeignSignalResetMs)) {
            ResetEvent(m_hWebSessionEvent);
            m_bForeignSignalSeen = 0;
        }
    } else {
        m_dwWebSignalTick = now;
        m_bForeignSignalSeen = 1;
    }
    if (m_bWebSessionActive == 0) return;
    SslvpnLog(2, "%s() another process ended the web sessions.", "CSslvpnBase::SSLVPNWebSessionDisconnectThread");
    AfterDisconnected();
    WipeSamlFormData();
    m_bNoAutoReconnect = 1;
    m_bConnected = 0;
    m_bWebSessionActive = 0;
    m_bOwnSignal = 0;
    OnCloseAndExit();
    BaseInit();
    ResetEvent(m_hWebSessionEvent);
}
