/*
 * Keeps a queue of posted messages for each thread that has asked for one, in a process-wide map.
 * A single lock guards the map, the contents of the queues and the dispatch hook. A thread must
 * peek or wait once before others can post to it, since only OwnQueue creates queues. A post
 * appends the message and sets the queue's event, which MsgWaitForMultipleObjectsEx waits on
 * beside the caller's handles.
 */
#include "platform/win32/messages.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"

namespace {

// Windows' default limit of posted messages per queue: a thread that never reads does not grow for ever.
constexpr size_t kQueueLimit = 10000;

struct Queue {
    std::deque<MSG> messages;
    // Set by every post, so that a message wait of the owning thread wakes.
    std::shared_ptr<standin::LocalEvent> posted = std::make_shared<standin::LocalEvent>(false, false);
    HANDLE postedHandle = nullptr;  // a handle on `posted` for the waits, made on first use

    // Copying is barred because the destructor closes the handle; two copies would close it twice.
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() {
        if (postedHandle != nullptr) CloseHandle(postedHandle);
    }
};

struct Queues {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<Queue>> byThread;
    standin::messages::DispatchHook hook;
};

Queues& AllQueues() {
    static Queues* queues = new Queues;  // used by threads that end during exit
    return *queues;
}

// Drops the thread's queue when the thread ends.
struct QueueOwner {
    // Stays 0 until OwnQueue records the thread's id, and the destructor then has nothing to
    // erase.
    DWORD thread = 0;
    ~QueueOwner() {
        if (thread == 0) return;
        Queues& queues = AllQueues();
        std::lock_guard<std::mutex> guard(queues.lock);
        queues.byThread.erase(thread);
    }
};

// The thread_local owner erases the map entry at thread end, so a later thread given the same id
// does not inherit old messages. This takes the lock itself and the mutex is not recursive, so
// call it before locking.
std::shared_ptr<Queue> OwnQueue() {
    thread_local QueueOwner owner;
    Queues& queues = AllQueues();
    std::lock_guard<std::mutex> guard(queues.lock);
    if (owner.thread == 0) owner.thread = GetCurrentThreadId();
    auto& queue = queues.byThread[owner.thread];
    if (!queue) queue = std::make_shared<Queue>();
    return queue;
}

// Two zeros mean no filter; otherwise both bounds are included. A minimum above the maximum
// matches nothing.
bool InFilter(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

}  // namespace

extern "C" BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    Queues& queues = AllQueues();
    std::lock_guard<std::mutex> guard(queues.lock);
    auto found = queues.byThread.find(threadId);
    if (found == queues.byThread.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (found->second->messages.size() >= kQueueLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    found->second->messages.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
    found->second->posted->Set();
    return TRUE;
}

extern "C" BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    // Comes before the argument check, so even a call that returns FALSE gives the thread its
    // queue.
    std::shared_ptr<Queue> queue = OwnQueue();
    if (message == nullptr || window != nullptr) return FALSE;
    Queues& queues = AllQueues();
    std::lock_guard<std::mutex> guard(queues.lock);
    for (auto it = queue->messages.begin(); it != queue->messages.end(); ++it) {
        if (!InFilter(it->message, filterMin, filterMax)) continue;
        *message = *it;
        // Erasing invalidates the iterator, which is harmless only because the function returns at
        // once. Messages the filter skipped keep their order.
        if ((removeFlags & PM_REMOVE) != 0) queue->messages.erase(it);
        return TRUE;
    }
    return FALSE;
}

extern "C" BOOL TranslateMessage(const MSG*) { return FALSE; }  // no key messages to translate

extern "C" LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) return 0;
    standin::messages::DispatchHook hook;
    {
        Queues& queues = AllQueues();
        std::lock_guard<std::mutex> guard(queues.lock);
        // Copied under the lock but called after its release, so a hook may itself post, peek or
        // replace the hook without deadlock.
        hook = queues.hook;
    }
    if (hook) hook(*message);
    return 0;
}

extern "C" DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                             DWORD flags) {
    // The count must stay below the maximum because the queue's event may take one more slot.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) || (flags & MWMO_WAITALL) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::shared_ptr<Queue> queue = OwnQueue();
    const bool wantsMessages = (wakeMask & QS_POSTMESSAGE) != 0;
    HANDLE posted = nullptr;
    {
        Queues& queues = AllQueues();
        std::lock_guard<std::mutex> guard(queues.lock);
        // Queued messages win over signalled handles. With two handles the result is WAIT_OBJECT_0
        // + 2, the index the event would have in the wait below.
        if (wantsMessages && !queue->messages.empty()) return WAIT_OBJECT_0 + count;
        if (wantsMessages) {
            if (queue->postedHandle == nullptr) queue->postedHandle = standin::InsertHandle(queue->posted);
            posted = queue->postedHandle;
        }
    }
    std::vector<HANDLE> all(handles, handles + count);
    // Added last, so the caller's handles keep their indexes and the event's index is `count`.
    if (posted != nullptr) all.push_back(posted);
    // With no handles and no interest in messages there is nothing to wait on, so only the time
    // passes.
    if (all.empty()) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    // A post between the look at the queue and the wait has set the event, so the wait returns at once.
    return WaitForMultipleObjects(static_cast<DWORD>(all.size()), all.data(), FALSE, milliseconds);
}

namespace standin::messages {

// A dispatch that has already copied the old hook still calls it after this returns.
void SetDispatchHook(DispatchHook hook) {
    Queues& queues = AllQueues();
    std::lock_guard<std::mutex> guard(queues.lock);
    queues.hook = std::move(hook);
}

}  // namespace standin::messages
