// Waits on kernel objects: WaitForSingleObject, WaitForMultipleObjects (any or all), SignalObjectAndWait
// and Sleep, all timed by the one clock (clock.h).
//
// Reproduced: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i (a mutex whose owner thread ended), WAIT_TIMEOUT,
// WAIT_FAILED with the last error (ERROR_INVALID_HANDLE for a bad or unwaitable handle,
// ERROR_INVALID_PARAMETER for 0 or more than 64 handles, or the same object twice in a wait-all); an
// any-wait reports the lowest index that is signalled; a wait-all takes every object at once or none.
// Left out: alertable waits and APCs (there are none in the stand-ins), WAIT_IO_COMPLETION, waiting on
// file handles (ERROR_INVALID_HANDLE: file I/O here completes before its call returns).
//
// Two kinds of waitable objects, the seam for other stand-ins:
// - LocalWaitable: an object of this process. Its state is guarded by the one wait lock (WaitLock());
//   whoever changes it so that a wait may be satisfied calls WakeWaitersLocked() with the lock held.
// - PolledWaitable: an object whose state lives elsewhere (a cross-process named object). The wait asks
//   it with TryAcquire, without the wait lock, and, while it is not signalled, asks again every
//   PollInterval() of real time while still keeping to the clock's deadline.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/waiter.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

namespace standin {

// The lock that guards the state of every LocalWaitable.
std::mutex& WaitLock();

enum class AcquireResult { NotSignalled, Acquired, Abandoned };

class LocalWaitable : public KernelObject {
public:
    // All with WaitLock() held.
    // True when a wait by `threadId` would be satisfied now.
    virtual bool IsSignalledLocked(DWORD threadId) = 0;
    // Satisfies a wait by `threadId` (an auto-reset event resets, a mutex is taken); called only right
    // after IsSignalledLocked returned true. Returns Acquired or Abandoned.
    virtual AcquireResult AcquireLocked(DWORD threadId) = 0;
    // The clock reading at which the object may become signalled by time alone (a waitable timer);
    // clock::kNever for objects that only a signal changes.
    virtual int64_t NextTimeChangeLocked() { return clock::kNever; }

    void AddWaiterLocked(Waiter* waiter);
    void RemoveWaiterLocked(Waiter* waiter);

protected:
    // Wakes every waiter registered on this object. With WaitLock() held.
    void WakeWaitersLocked();

private:
    std::vector<Waiter*> waiters_;
};

class PolledWaitable : public KernelObject {
public:
    // Without the wait lock: takes the object for `threadId` when it is signalled, without blocking.
    virtual AcquireResult TryAcquire(DWORD threadId) = 0;
    // Gives back what a TryAcquire took (a wait-all that could not take its other objects).
    virtual void UndoAcquire(DWORD threadId) = 0;
    // How often a blocked wait asks again, in real time.
    virtual std::chrono::milliseconds PollInterval() const { return std::chrono::milliseconds(2); }
};

}  // namespace standin

extern "C" {
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL alertable);
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable);
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
}
