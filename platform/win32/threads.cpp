/*
 * Runs Win32-style threads on detached pthreads. StartThread shares one ThreadObject between the
 * returned handle and the new thread's thread-local record, then waits until ThreadMain has copied
 * its start data and published its id. ThreadMain holds at the suspend gate, runs the start
 * routine and ends the record, which runs exit work, abandons owned mutexes and marks the object
 * ended, in that order. Ended state, exit code and suspend count are read and changed under the
 * common WaitLock(), so waiters see them change together.
 */
#include "platform/win32/threads.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <semaphore>
#include <vector>

#include "platform/win32/mutexes.h"

namespace standin {
namespace {

// What the stand-ins know about the calling thread. Its destructor runs when a thread that did not start
// here ends (threads started here run their exit work before their handle is signalled).
struct ThreadRecord {
    std::shared_ptr<ThreadObject> object;
    std::vector<std::weak_ptr<LocalMutex>> ownedMutexes;
    std::vector<std::function<void()>> exitWork;
    // End is called by ThreadMain and again by the destructor. This flag makes the second call do
    // nothing, so the real exit code is not replaced by 0.
    bool ended = false;

    ~ThreadRecord() { End(0); }

    void End(DWORD exitCode) {
        if (ended) return;
        ended = true;
        // Work registered later may depend on work registered earlier: undo in reverse.
        while (!exitWork.empty()) {
            // Taken off the list before it runs, so work that registers more work does not disturb
            // the entry being run; the loop picks up the addition too.
            std::function<void()> work = std::move(exitWork.back());
            exitWork.pop_back();
            work();
        }
        DWORD self = GetCurrentThreadId();
        {
            // The scope must close before MarkEnded below, which takes the same non-recursive lock
            // itself.
            std::lock_guard<std::mutex> lock(WaitLock());
            for (auto& weak : ownedMutexes) {
                // A mutex that has already been destroyed cannot be locked from its weak pointer
                // and is skipped.
                if (auto mutex = weak.lock()) mutex->AbandonLocked(self);
            }
            ownedMutexes.clear();
        }
        // Null for a thread that was not started here and never asked for its object: no one can
        // be waiting on it.
        if (object != nullptr) object->MarkEnded(exitCode);
    }
};

thread_local ThreadRecord t_record;

// Lives on the creator's stack in StartThread, so it is valid only until `started` is released.
// One of `start` and `crtStart` is set, by which entry point was called.
struct StartBlock {
    std::shared_ptr<ThreadObject> object;
    DWORD (*start)(void*) = nullptr;
    unsigned (*crtStart)(void*) = nullptr;
    void* parameter = nullptr;
    std::binary_semaphore started{0};
};

void* ThreadMain(void* argument) {
    auto* block = static_cast<StartBlock*>(argument);
    std::shared_ptr<ThreadObject> object = block->object;
    // Set before the release below, which lets the creator read the id without a lock.
    object->SetThreadId(GetCurrentThreadId());
    t_record.object = object;
    DWORD (*start)(void*) = block->start;
    unsigned (*crtStart)(void*) = block->crtStart;
    void* parameter = block->parameter;
    block->started.release();  // the creator owns and frees the block from here on

    // Must come after the release: a creator that asked for CREATE_SUSPENDED gets the handle it
    // needs for resuming only once StartThread returns.
    object->WaitUntilResumed();
    DWORD exitCode = start != nullptr ? start(parameter) : static_cast<DWORD>(crtStart(parameter));
    t_record.End(exitCode);
    return nullptr;
}

// Gives 0 to keep the pthread default, else raises the request to the minimum and rounds up to
// whole pages. With 4096-byte pages and a 16384-byte minimum, 20000 becomes 20480 (five pages).
size_t StackSizeFor(SIZE_T requested) {
    if (requested == 0) return 0;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(requested, PTHREAD_STACK_MIN);
    return (size + page - 1) / page * page;
}

HANDLE StartThread(SIZE_T stackSize, DWORD (*start)(void*), unsigned (*crtStart)(void*), void* parameter,
                   DWORD creationFlags, DWORD* threadId) {
    if (start == nullptr && crtStart == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    // No lock is needed yet, because the thread that will read the count does not exist.
    if ((creationFlags & CREATE_SUSPENDED) != 0) object->SetSuspended();

    StartBlock block;
    block.object = object;
    block.start = start;
    block.crtStart = crtStart;
    block.parameter = parameter;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nothing joins these threads; waiting goes through the ThreadObject, so the pthread can free
    // itself.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (size_t size = StackSizeFor(stackSize); size != 0) pthread_attr_setstacksize(&attributes, size);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, ThreadMain, &block);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Keeps `block` alive until the new thread has copied it, and guarantees that the id read next
    // is set.
    block.started.acquire();
    if (threadId != nullptr) *threadId = object->ThreadId();
    return InsertHandle(std::move(object));
}

}  // namespace

namespace detail {

void NoteMutexTaken(const std::shared_ptr<LocalMutex>& mutex) { t_record.ownedMutexes.push_back(mutex); }

void NoteMutexReleased(const LocalMutex* mutex) {
    auto& owned = t_record.ownedMutexes;
    // Also drops entries whose mutex no longer exists, so the list does not collect dead pointers.
    owned.erase(std::remove_if(owned.begin(), owned.end(),
                               [&](const std::weak_ptr<LocalMutex>& weak) {
                                   auto held = weak.lock();
                                   return held == nullptr || held.get() == mutex;
                               }),
                owned.end());
}

}  // namespace detail

void AtCurrentThreadExit(std::function<void()> work) { t_record.exitWork.push_back(std::move(work)); }

std::shared_ptr<ThreadObject> CurrentThreadObject() {
    if (t_record.object == nullptr) {
        auto object = std::make_shared<ThreadObject>();
        object->SetThreadId(GetCurrentThreadId());
        t_record.object = std::move(object);
    }
    return t_record.object;
}

bool ThreadObject::IsSignalledLocked(DWORD) { return ended_; }

// Waiting consumes nothing: an ended thread stays signalled and satisfies every later wait.
AcquireResult ThreadObject::AcquireLocked(DWORD) { return AcquireResult::Acquired; }

DWORD ThreadObject::ExitCode() {
    std::lock_guard<std::mutex> lock(WaitLock());
    return exitCode_;
}

// The code is stored under the same lock as the flag, so a woken waiter cannot read STILL_ACTIVE
// by racing it.
void ThreadObject::MarkEnded(DWORD exitCode) {
    std::lock_guard<std::mutex> lock(WaitLock());
    ended_ = true;
    exitCode_ = exitCode;
    WakeWaitersLocked();
}

// Returns the count before the call. For a suspended thread the first call returns 1 and wakes it;
// a second returns 0 and changes nothing.
DWORD ThreadObject::Resume() {
    std::lock_guard<std::mutex> lock(WaitLock());
    DWORD previous = suspendCount_;
    if (suspendCount_ > 0 && --suspendCount_ == 0) resumed_.notify_all();
    return previous;
}

void ThreadObject::WaitUntilResumed() {
    std::unique_lock<std::mutex> lock(WaitLock());
    // The predicate is checked before sleeping, so a resume that came first is not lost.
    resumed_.wait(lock, [this] { return suspendCount_ == 0; });
}

}  // namespace standin

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                               LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    return standin::StartThread(stackSize, startAddress, nullptr, parameter, creationFlags, threadId);
}

extern "C" uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*startAddress)(void*), void* argumentList,
                                    unsigned initFlag, unsigned* threadAddress) {
    DWORD id = 0;
    HANDLE handle = standin::StartThread(stackSize, nullptr, startAddress, argumentList, initFlag, &id);
    if (handle == nullptr) {
        // Callers of this function look at errno, so each failure other than a missing start
        // routine is reported as EAGAIN.
        errno = startAddress == nullptr ? EINVAL : EAGAIN;
        return 0;
    }
    if (threadAddress != nullptr) *threadAddress = id;
    return reinterpret_cast<uintptr_t>(handle);
}

extern "C" DWORD ResumeThread(HANDLE thread) {
    auto object = standin::LookupHandleAs<standin::ThreadObject>(thread);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        // All bits set, which differs from 0, the answer for a thread that was not suspended.
        return static_cast<DWORD>(-1);
    }
    return object->Resume();
}

extern "C" BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = standin::LookupHandleAs<standin::ThreadObject>(thread);
    if (object == nullptr || exitCode == nullptr) {
        SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

extern "C" DWORD GetThreadId(HANDLE thread) {
    auto object = standin::LookupHandleAs<standin::ThreadObject>(thread);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->ThreadId();
}

extern "C" DWORD GetCurrentThreadId() {
    // Cached per thread, so the system call is made once in each.
    thread_local DWORD id = static_cast<DWORD>(gettid());
    return id;
}

extern "C" DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
