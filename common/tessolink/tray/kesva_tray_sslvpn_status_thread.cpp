// The tray engine's status thread: one tunnel refresh every 2 seconds on a waitable timer, until the
// engine stops it.
#include <cstdio>
#include <mutex>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/tray/kesva_tray_sslvpn.h"
#include "common/tessolink/tunnel/tunnel_handles.h"
#include "platform/com/com.h"
#include "platform/suite/utilsdll/recorders.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"
#include "platform/win32/waitable_timers.h"
#include "platform/win32/waits.h"

namespace {

// A negative due time is relative to now; a positive one would be read as an absolute time.
// 20,000,000 units of 100 ns make 2 s.
constexpr LONGLONG kFirstDue = -20000000;  // 2 s from now, in 100-ns units
constexpr LONG kPeriodMs = 2000;
// Must stay in step with kPeriodMs (2000 ms is 2 s), since RefreshConnection is told this much per
// tick.
constexpr int kSecondsPerTick = 2;

// COM for the thread's life, balanced on every way out.
class ThreadCom {
public:
    // S_FALSE, for COM already initialised on the thread, also passes SUCCEEDED and also needs its
    // CoUninitialize; a failed call must not get one.
    ThreadCom() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ThreadCom() {
        if (initialised_) CoUninitialize();
    }
    ThreadCom(const ThreadCom&) = delete;
    ThreadCom& operator=(const ThreadCom&) = delete;

private:
    bool initialised_;
};

}  // namespace

// Holds the lock while it joins the old thread, so two launches cannot leave two threads running.
// Never call it from the status thread, which would then wait for itself forever.
void CKesvaTraySslvpn::LaunchUpdateStatusThread() {
    std::lock_guard<std::mutex> lock(m_csStatusThread);
    if (m_hUpdateStatusThread != nullptr) {
        SetEvent(m_hStopUpdateStatusEvent);
        WaitForSingleObject(m_hUpdateStatusThread, INFINITE);
        CloseHandle(m_hUpdateStatusThread);
        m_hUpdateStatusThread = nullptr;
    }
    // Without the event a thread could not be told to stop, and the join would never end.
    if (m_hStopUpdateStatusEvent == nullptr) {
        SslvpnLog(kSslvpnLogError, "LaunchUpdateStatusThread: no stop event, no status thread");
        return;
    }
    // The manual-reset event stays set after a stop, and a new thread would end on it at once.
    // Resetting is right only after the join, or the old thread could miss its stop.
    ResetEvent(m_hStopUpdateStatusEvent);
    m_hUpdateStatusThread = CreateThread(nullptr, 0, SUpdateStatusThread, this, 0, nullptr);
    if (m_hUpdateStatusThread == nullptr) {
        SslvpnLog(kSslvpnLogError, "LaunchUpdateStatusThread: CreateThread failed (%lu)", GetLastError());
    }
}

// Does nothing when no thread runs, so it may be called repeatedly.
void CKesvaTraySslvpn::StopUpdateStatusThread() {
    std::lock_guard<std::mutex> lock(m_csStatusThread);
    if (m_hUpdateStatusThread == nullptr) return;
    SetEvent(m_hStopUpdateStatusEvent);
    WaitForSingleObject(m_hUpdateStatusThread, INFINITE);
    CloseHandle(m_hUpdateStatusThread);
    m_hUpdateStatusThread = nullptr;
}

DWORD CKesvaTraySslvpn::SUpdateStatusThread(void* engine) {
    setThreadLocale();
    return static_cast<CKesvaTraySslvpn*>(engine)->UpdateStatusThreadThread();
}

DWORD CKesvaTraySslvpn::UpdateStatusThreadThread() {
    ThreadCom com;
    // Auto-reset, so each wait uses up its tick. Ticks that fall due during a slow refresh merge
    // into one instead of queuing.
    tessolink::tunnel::KernelHandle timer(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    if (timer.Get() == nullptr) {
        SslvpnLog(kSslvpnLogDebug, "CreateWaitableTimer failed (%d)\n", static_cast<int>(GetLastError()));
        return 1;
    }
    std::fputs("Waiting for 2 seconds...\n", stdout);
    std::fflush(stdout);
    LARGE_INTEGER due{};
    due.QuadPart = kFirstDue;
    if (!SetWaitableTimer(timer.Get(), &due, kPeriodMs, nullptr, nullptr, FALSE)) {
        SslvpnLog(kSslvpnLogDebug, "SetWaitableTimer failed (%d)\n", static_cast<int>(GetLastError()));
        return 2;
    }
    HANDLE handles[2] = {timer.Get(), m_hStopUpdateStatusEvent};
    for (;;) {
        // With both handles signalled the lower index wins: a due tick is refreshed first and the
        // stop is seen on the next wait. A stop therefore waits for a running refresh.
        const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (waited == WAIT_OBJECT_0) {
            CSslvpnBase::RefreshConnection(kSecondsPerTick);
        } else if (waited == WAIT_OBJECT_0 + 1) {
            return 0;
        } else {
            // Waiting again would fail again at once: the thread ends rather than spin.
            SslvpnLog(kSslvpnLogError, "UpdateStatusThread: the wait failed (%lu, %lu); no more refreshes", waited,
                      GetLastError());
            return 3;
        }
    }
}
