/*
 * Keeps the process to one pending prompt and carries its answer from the signalling thread to the
 * waiting one. BeginPendingPrompt claims g_pending and makes the event, SignalPendingPrompt sets
 * it, and EndPendingPrompt closes it and frees the claim. An answer that comes before the event
 * exists is held only if ExpectPromptAnswer ran first. The event and the flags for early answers
 * change only under g_eventLock.
 */
#include "common/tessolink/tray/prompt_bridge_signal.h"

#include <atomic>
#include <mutex>

#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/tray/prompt_bridge_trace.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"

namespace tessolink::tray {

namespace {

std::atomic<bool> g_pending{false};
std::atomic<bool> g_answered{false};
std::mutex g_eventLock;
HANDLE m_hSignalEvent = nullptr;  // exists only while a prompt is pending
bool g_expected = false;          // guarded by g_eventLock
bool g_held = false;              // guarded by g_eventLock: an answer came while expected, before the prompt
bool g_early = false;             // guarded by g_eventLock: the pending prompt took a held answer

}  // namespace

HANDLE BeginPendingPrompt(bool& failed) {
    failed = false;
    bool idle = false;
    // The loser returns with failed still false, which is how a caller tells a busy bridge from a
    // failed event.
    if (!g_pending.compare_exchange_strong(idle, true)) return nullptr;
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_answered = false;
    m_hSignalEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hSignalEvent == nullptr) {
        failed = true;
        // Gives the claim back, or no later prompt could ever start.
        g_pending = false;
    } else if (g_held) {
        g_held = false;
        g_early = true;
        g_answered = true;
        SetEvent(m_hSignalEvent);
    }
    return m_hSignalEvent;
}

void EndPendingPrompt() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    if (m_hSignalEvent != nullptr) CloseHandle(m_hSignalEvent);
    m_hSignalEvent = nullptr;
    g_expected = false;
    g_held = false;
    g_early = false;
    g_pending = false;
}

void SignalPendingPrompt(DWORD button) {
    std::lock_guard<std::mutex> guard(g_eventLock);
    BridgeTrace(kSslvpnLogDebug, __LINE__, u"%s m_dwReturnBtn=%lu m_hSignalEvent=%lu", u"CKesvaTrayHTMLDialog::signalResult",
                button, static_cast<DWORD>(reinterpret_cast<uintptr_t>(m_hSignalEvent)));
    if (m_hSignalEvent == nullptr) {
        // Without an expectation the answer is dropped, so it cannot close some later, unrelated
        // prompt. The button is only traced here, not stored.
        g_held = g_expected;
        return;
    }
    g_answered = true;
    SetEvent(m_hSignalEvent);
}

bool PromptAwaitsAnswer() { return g_pending && !g_answered; }

void ExpectPromptAnswer() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_expected = true;
    g_held = false;
}

void ForgetExpectedPromptAnswer() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    g_expected = false;
    g_held = false;
}

bool PromptAnsweredEarly() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    return g_early;
}

}  // namespace tessolink::tray
