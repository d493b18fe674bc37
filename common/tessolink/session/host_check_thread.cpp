// The periodic host-check reports while the tunnel is up, on a thread of the engine's own. The thread is
// made by the first start with an interval and then sleeps on its wake event between connections; it
// ends only when the engine goes.
//
// Each round: a 1 s pause, then a wait on the wake event for the interval less 1 s (without end when the
// interval is 1 or less, after another 1 s pause), shortened to the retry delay after a failed report.
// Only a wait that timed out with the interval still above 1 sends a report; a signal just begins the
// next round. So reports come every interval, and a failure is retried after 1 s + min(10 s, I - 1 s).
//
// A report runs under m_hostCheckLock, and the thread looks at the interval again once it holds it: a
// stop, which zeroes the interval and then takes the lock, returns only after a report that had begun
// has finished, and no report begins after it.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "common/tessolink/hostcheck/host_check_run.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"

namespace {

constexpr DWORD kRoundPauseMs = 1000;
constexpr DWORD kFailureRetryMs = 10000;
// The longest finite wait; a larger interval waits this long rather than wrapping to a short one.
constexpr uint64_t kLongestWaitMs = 0xFFFFFFFEu;

DWORD WaitForInterval(int interval) {
    if (interval <= 1) return INFINITE;
    return static_cast<DWORD>(std::min<uint64_t>((static_cast<uint64_t>(interval) - 1) * 1000, kLongestWaitMs));
}

}  // namespace

void CSslvpnBase::StartHostCheckThread() {
    std::lock_guard<std::recursive_mutex> lock(m_hostCheckLock);
    if (m_hHostCheckWakeEvent == nullptr) {
        m_hHostCheckWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    } else {
        SetEvent(m_hHostCheckWakeEvent);
    }
    if (m_nHostCheckInterval < 1) {
        StopHostCheckThread();
        return;
    }
    if (m_hHostCheckThread != nullptr) return;
    if (m_hHostCheckWakeEvent == nullptr) {
        SslvpnLog(kSslvpnLogError, "%s() no wake event (error %u): no periodic host check",
                  "CSslvpnBase::StartHostCheckThread", GetLastError());
        return;
    }
    m_hHostCheckThread = CreateThread(nullptr, 0, &CSslvpnBase::HostCheckThreadFunc, this, 0, nullptr);
    if (m_hHostCheckThread == nullptr) {
        SslvpnLog(kSslvpnLogError, "%s() the thread could not be made (error %u)",
                  "CSslvpnBase::StartHostCheckThread", GetLastError());
    }
}

void CSslvpnBase::StopHostCheckThread() {
    m_nHostCheckInterval = 0;
    // Taken after the interval is zero: a report in progress finishes first, and none begins after.
    std::lock_guard<std::recursive_mutex> lock(m_hostCheckLock);
    if (m_hHostCheckWakeEvent != nullptr) SetEvent(m_hHostCheckWakeEvent);
}

void CSslvpnBase::EndHostCheckThread() {
    if (m_hHostCheckThread == nullptr) return;
    m_bHostCheckThreadEnd = 1;
    // The stop event cuts the thread's pauses short; the engine sets it on its way out in any case.
    if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
    StopHostCheckThread();
    WaitForSingleObject(m_hHostCheckThread, INFINITE);
    CloseHandle(m_hHostCheckThread);
    m_hHostCheckThread = nullptr;
}

DWORD CSslvpnBase::HostCheckThreadFunc(void* engine) {
    SslvpnLog(kSslvpnLogDebug, "\n\n");
    SslvpnLog(kSslvpnLogDebug, "HostCheckThreadFunc(): Started, ThreadId=%d ...\n\n",
              static_cast<int>(GetCurrentThreadId()));
    if (engine == nullptr) return 0xFFFFFFFFu;
    const tessolink::hostcheck::ComScope com;  // the policy checks use COM on this thread
    static_cast<CSslvpnBase*>(engine)->RunHostCheckRounds();
    return 0;
}

bool CSslvpnBase::HostCheckPause(DWORD milliseconds) {
    if (m_hStopEvent != nullptr) {
        WaitForSingleObject(m_hStopEvent, milliseconds);
    } else {
        Sleep(milliseconds);
    }
    return m_bHostCheckThreadEnd == 0;
}

void CSslvpnBase::RunHostCheckRounds() {
    DWORD retryDelay = 0;
    for (;;) {
        if (!HostCheckPause(kRoundPauseMs)) return;
        DWORD wait = WaitForInterval(GetHostCheckInterval());
        if (wait == INFINITE && !HostCheckPause(kRoundPauseMs)) return;
        if (retryDelay != 0 && retryDelay < wait) {
            wait = retryDelay;
            retryDelay = 0;
        }
        const DWORD woken = WaitForSingleObject(m_hHostCheckWakeEvent, wait);
        if (m_bHostCheckThreadEnd != 0) return;
        if (woken != WAIT_TIMEOUT) continue;
        int succeeded = 0;
        if (ReportHostCheckIfDue(succeeded)) retryDelay = succeeded != 0 ? 0 : kFailureRetryMs;
    }
}

bool CSslvpnBase::ReportHostCheckIfDue(int& succeeded) {
    std::lock_guard<std::recursive_mutex> lock(m_hostCheckLock);
    if (m_bHostCheckThreadEnd != 0 || GetHostCheckInterval() <= 1) return false;
    const int threadId = static_cast<int>(GetCurrentThreadId());
    SslvpnLog(kSslvpnLogDebug, "\n\n");
    SslvpnLog(kSslvpnLogDebug, "HostCheckThreadFunc(): Running, ThreadId=%d, DoPeriodicHostCheck() -->\n", threadId);
    int error = 0;
    succeeded = DoPeriodicHostCheck(error);
    SslvpnLog(kSslvpnLogDebug, "HostCheckThreadFunc(): Running, ThreadId=%d, DoPeriodicHostCheck(): bRC=%d, ErrorCode=%d\n",
              threadId, succeeded, error);
    return true;
}
