/*
 * Carries out waits on one or more handles by repeated attempts: WaitOnHandles resolves the
 * handles, and MultiWait tries to acquire the objects, blocks on its Waiter and tries again until
 * it succeeds or the deadline passes. Local objects share WaitLock() and wake the registered
 * waiters; polled objects are asked again at an interval. SignalObjectAndWait signals first and
 * then takes the same path, while Sleep blocks on a Waiter that is registered with no object.
 */
#include "platform/win32/waits.h"

#include <sched.h>

#include <algorithm>

#include "platform/win32/threads.h"

namespace standin {

// One lock for the local objects lets TryAll test and take several of them in a single step, with
// no lock order to keep.
std::mutex& WaitLock() {
    // Never destroyed: thread-exit work takes it while the process exits.
    static std::mutex* lock = new std::mutex();
    return *lock;
}

// The list holds plain pointers, so a waiter must be removed before it is destroyed; MultiWait
// does so in its destructor.
void LocalWaitable::AddWaiterLocked(Waiter* waiter) { waiters_.push_back(waiter); }

void LocalWaitable::RemoveWaiterLocked(Waiter* waiter) {
    auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
    if (it != waiters_.end()) waiters_.erase(it);
}

// Wakes all waiters even if the object can satisfy just one: each tries again, and those that come
// too late block once more. The caller holds WaitLock().
void LocalWaitable::WakeWaitersLocked() {
    for (Waiter* waiter : waiters_) waiter->Wake();
}

namespace {

// WaitOnHandles sets exactly one of the two pointers; both point into object and are valid as long
// as it is held.
struct Target {
    std::shared_ptr<KernelObject> object;  // keeps the object alive if its handle is closed meanwhile
    LocalWaitable* local = nullptr;
    PolledWaitable* polled = nullptr;
};

DWORD ResultFor(size_t index, AcquireResult result) {
    // Index 2 gives WAIT_OBJECT_0 + 2, or WAIT_ABANDONED_0 + 2 for an abandoned mutex.
    return static_cast<DWORD>(index) + (result == AcquireResult::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
}

// One wait call. Its waiter stays registered from construction to destruction, so a wake between
// two attempts still reaches it. The thread id is taken in the constructor, so Run belongs on the
// same thread.
class MultiWait {
public:
    MultiWait(std::vector<Target> targets, bool waitAll)
        : targets_(std::move(targets)), waitAll_(waitAll), threadId_(GetCurrentThreadId()),
          waiter_(std::make_shared<Waiter>()) {
        for (const Target& t : targets_) {
            if (t.polled != nullptr) {
                auto interval = t.polled->PollInterval();
                // The shortest interval among the polled objects wins; zero means that none is
                // polled.
                if (poll_.count() == 0 || interval < poll_) poll_ = interval;
            }
        }
        std::lock_guard<std::mutex> lock(WaitLock());
        for (const Target& t : targets_) {
            if (t.local != nullptr) t.local->AddWaiterLocked(waiter_.get());
        }
    }

    ~MultiWait() {
        std::lock_guard<std::mutex> lock(WaitLock());
        for (const Target& t : targets_) {
            // An object listed twice in a wait for any was entered twice; each call removes one
            // entry, so none is left behind.
            if (t.local != nullptr) t.local->RemoveWaiterLocked(waiter_.get());
        }
    }

    DWORD Run(DWORD milliseconds) {
        // Fixed once before the loop, so that wake-ups without success do not lengthen the wait.
        const int64_t deadline = clock::DeadlineAfterMs(milliseconds);
        for (;;) {
            uint64_t seen = waiter_->Generation();
            int64_t nextTimeChange = clock::kNever;
            DWORD result = waitAll_ ? TryAll(nextTimeChange) : TryAny(nextTimeChange);
            if (result != WAIT_TIMEOUT) return result;
            // Tested after an attempt, so a timeout of zero still tries the objects once.
            if (clock::Now() >= deadline) return WAIT_TIMEOUT;
            // Ends early at the next timer expiry. The outcome is ignored because the next round
            // looks at the objects again anyway.
            waiter_->Block(seen, std::min(deadline, nextTimeChange), poll_);
        }
    }

private:
    // The lowest satisfied index, or WAIT_TIMEOUT when none is.
    DWORD TryAny(int64_t& nextTimeChange) {
        // This only looks; nothing is acquired yet. If the lowest signalled local object is at
        // index 2, a polled one at 0 is tried first and one at 3 is not tried at all.
        size_t lowestLocal = FindLowestLocal(nextTimeChange);
        // Polled objects before the lowest signalled local one come first, as the order of the handles says.
        for (size_t i = 0; i < targets_.size() && i < lowestLocal; ++i) {
            if (targets_[i].polled == nullptr) continue;
            AcquireResult r = targets_[i].polled->TryAcquire(threadId_);
            if (r != AcquireResult::NotSignalled) return ResultFor(i, r);
        }
        if (lowestLocal == targets_.size()) return WAIT_TIMEOUT;
        std::lock_guard<std::mutex> lock(WaitLock());
        // The lock was free in the meantime, so another thread may have taken the object found
        // before. The scan tests again from index 0 and acquires under the same hold of the lock.
        for (size_t i = 0; i < targets_.size(); ++i) {
            LocalWaitable* local = targets_[i].local;
            if (local != nullptr && local->IsSignalledLocked(threadId_)) return ResultFor(i, local->AcquireLocked(threadId_));
        }
        return WAIT_TIMEOUT;
    }

    size_t FindLowestLocal(int64_t& nextTimeChange) {
        std::lock_guard<std::mutex> lock(WaitLock());
        size_t lowest = targets_.size();
        for (size_t i = 0; i < targets_.size(); ++i) {
            LocalWaitable* local = targets_[i].local;
            if (local == nullptr) continue;
            if (local->IsSignalledLocked(threadId_)) {
                if (lowest == targets_.size()) lowest = i;
            } else {
                // Only unsignalled objects count here: the earliest moment at which time alone
                // could signal one of them.
                nextTimeChange = std::min(nextTimeChange, local->NextTimeChangeLocked());
            }
        }
        return lowest;
    }

    // Every object at once, or none: WAIT_OBJECT_0 (WAIT_ABANDONED_0 + i when a mutex was abandoned).
    DWORD TryAll(int64_t& nextTimeChange) {
        // Polled objects are taken first because they can be given back. Local ones are tested and
        // taken under one hold of the lock, so they need no undo.
        std::vector<size_t> taken;
        size_t abandoned = targets_.size();
        for (size_t i = 0; i < targets_.size(); ++i) {
            if (targets_[i].polled == nullptr) continue;
            AcquireResult r = targets_[i].polled->TryAcquire(threadId_);
            if (r == AcquireResult::NotSignalled) {
                // The object that refused is not in the list, so only real acquisitions are
                // undone.
                GiveBack(taken);
                // The local objects have not been looked at yet on this path; without this call
                // the block would ignore a timer's expiry.
                UpdateNextTimeChange(nextTimeChange);
                return WAIT_TIMEOUT;
            }
            if (r == AcquireResult::Abandoned && abandoned == targets_.size()) abandoned = i;
            taken.push_back(i);
        }
        {
            std::lock_guard<std::mutex> lock(WaitLock());
            bool all = true;
            for (const Target& t : targets_) {
                if (t.local == nullptr || t.local->IsSignalledLocked(threadId_)) continue;
                all = false;
                nextTimeChange = std::min(nextTimeChange, t.local->NextTimeChangeLocked());
            }
            if (all) {
                for (size_t i = 0; i < targets_.size(); ++i) {
                    if (targets_[i].local == nullptr) continue;
                    const AcquireResult r = targets_[i].local->AcquireLocked(threadId_);
                    // The lowest abandoned index is reported: a polled mutex at 3 gives way to a
                    // local one at 1. A value of targets_.size() means none.
                    if (r == AcquireResult::Abandoned && i < abandoned) abandoned = i;
                }
                return abandoned == targets_.size() ? WAIT_OBJECT_0 : ResultFor(abandoned, AcquireResult::Abandoned);
            }
        }
        GiveBack(taken);
        return WAIT_TIMEOUT;
    }

    void UpdateNextTimeChange(int64_t& nextTimeChange) {
        std::lock_guard<std::mutex> lock(WaitLock());
        for (const Target& t : targets_) {
            if (t.local != nullptr) nextTimeChange = std::min(nextTimeChange, t.local->NextTimeChangeLocked());
        }
    }

    void GiveBack(const std::vector<size_t>& taken) {
        for (size_t i : taken) targets_[i].polled->UndoAcquire(threadId_);
    }

    std::vector<Target> targets_;
    const bool waitAll_;
    const DWORD threadId_;
    std::shared_ptr<Waiter> waiter_;
    std::chrono::milliseconds poll_{0};
};

DWORD Fail(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}

DWORD WaitOnHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<Target> targets(count);
    for (DWORD i = 0; i < count; ++i) {
        Target& t = targets[i];
        t.object = LookupHandle(handles[i]);
        if (t.object == nullptr) return Fail(ERROR_INVALID_HANDLE);
        t.local = dynamic_cast<LocalWaitable*>(t.object.get());
        if (t.local == nullptr) t.polled = dynamic_cast<PolledWaitable*>(t.object.get());
        if (t.local == nullptr && t.polled == nullptr) return Fail(ERROR_INVALID_HANDLE);
        if (waitAll) {
            for (DWORD j = 0; j < i; ++j) {
                // Compares objects and not handles, so two handles to one object are refused as
                // well; otherwise a single signal could count for two entries.
                if (targets[j].object == t.object) return Fail(ERROR_INVALID_PARAMETER);
            }
        }
    }
    MultiWait wait(std::move(targets), waitAll);
    return wait.Run(milliseconds);
}

// Tries the event, mutex and semaphore operations in turn. Any answer other than
// ERROR_INVALID_HANDLE ends the search, so an error from the matching operation reaches the
// caller.
DWORD SignalFor(HANDLE handle) {
    std::shared_ptr<KernelObject> object = LookupHandle(handle);
    if (object == nullptr) return ERROR_INVALID_HANDLE;
    // The object answers to the operation of its own kind; the others refuse with ERROR_INVALID_HANDLE.
    DWORD error = object->SetEventState(true);
    if (error == ERROR_INVALID_HANDLE) error = object->ReleaseMutexOwnership(GetCurrentThreadId());
    if (error == ERROR_INVALID_HANDLE) error = object->ReleaseSemaphoreCount(1, nullptr);
    return error;
}

}  // namespace
}  // namespace standin

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return standin::WaitOnHandles(1, &handle, false, milliseconds);
}

// There are no APCs in the stand-ins, so an alertable wait is an ordinary one.
extern "C" DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
    return standin::WaitOnHandles(1, &handle, false, milliseconds);
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    return standin::WaitOnHandles(count, handles, waitAll != FALSE, milliseconds);
}

extern "C" DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
    return standin::WaitOnHandles(count, handles, waitAll != FALSE, milliseconds);
}

extern "C" DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL) {
    // Checked before signalling, so a bad wait handle leaves the first object untouched.
    if (standin::LookupHandle(toWaitOn) == nullptr) return standin::Fail(ERROR_INVALID_HANDLE);
    DWORD error = standin::SignalFor(toSignal);
    if (error != ERROR_SUCCESS) return standin::Fail(error);
    return standin::WaitOnHandles(1, &toWaitOn, false, milliseconds);
}

extern "C" void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        // Zero gives up the processor without waiting on the clock.
        sched_yield();
        return;
    }
    const int64_t deadline = standin::clock::DeadlineAfterMs(milliseconds);
    // No object knows this waiter, so the deadline is what ends the sleep; the loop covers a block
    // that returns early.
    auto waiter = std::make_shared<standin::Waiter>();
    while (standin::clock::Now() < deadline) waiter->Block(waiter->Generation(), deadline);
}

extern "C" DWORD SleepEx(DWORD milliseconds, BOOL) {
    Sleep(milliseconds);
    // Zero reports that the whole interval has passed.
    return 0;
}
