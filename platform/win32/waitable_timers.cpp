/*
 * Implements timers without a thread that fires them: a timer stores its next due time, and the
 * state is brought up to date when a wait looks at it or the timer is armed. SetWaitableTimer
 * turns the caller's due time into a clock reading and hands it to the object behind the handle.
 * Unnamed timers are created here, named ones through the provider. Methods ending in Locked
 * expect the caller to hold WaitLock().
 */
#include "platform/win32/waitable_timers.h"

#include "platform/win32/object_names.h"

namespace standin {

// Must run before signalled_ or nextDue_ is reported, since nothing else turns a passed due time
// into a signal. A one-shot timer has no due time left after its expiry.
void LocalWaitableTimer::CatchUpLocked() {
    int64_t now = clock::Now();
    if (nextDue_ == clock::kNever || now < nextDue_) return;
    signalled_ = true;
    if (periodTicks_ > 0) {
        // Expiries nobody waited for collapse into this one; the next lies strictly in the future.
        int64_t missed = (now - nextDue_) / periodTicks_ + 1;
        // With a due time of 100, a period of 30 and now at 170, missed is 70 / 30 + 1 = 3 and the
        // next due time 190.
        nextDue_ += missed * periodTicks_;
    } else {
        nextDue_ = clock::kNever;
    }
}

bool LocalWaitableTimer::IsSignalledLocked(DWORD) {
    CatchUpLocked();
    return signalled_;
}

// Relies on the caller having seen the timer signalled under the same hold of the lock. A
// manual-reset timer keeps its signal for further waits.
AcquireResult LocalWaitableTimer::AcquireLocked(DWORD) {
    if (!manualReset_) signalled_ = false;
    return AcquireResult::Acquired;
}

// A wait uses this as a limit for its block, because no one calls Wake when the timer expires.
int64_t LocalWaitableTimer::NextTimeChangeLocked() {
    CatchUpLocked();
    return nextDue_;
}

DWORD LocalWaitableTimer::ArmTimer(int64_t dueTick, LONG periodMs) {
    std::lock_guard<std::mutex> lock(WaitLock());
    signalled_ = false;
    nextDue_ = dueTick;
    periodTicks_ = static_cast<int64_t>(periodMs) * clock::kTicksPerMs;
    // Runs after the old signal is cleared, so a due time already reached signals the timer again
    // at once.
    CatchUpLocked();
    // Also when not yet due: a waiter already blocked must take the new due time as its deadline.
    WakeWaitersLocked();
    return ERROR_SUCCESS;
}

DWORD LocalWaitableTimer::CancelTimer() {
    std::lock_guard<std::mutex> lock(WaitLock());
    nextDue_ = clock::kNever;
    periodTicks_ = 0;
    return ERROR_SUCCESS;
}

namespace {

HANDLE CreateTimerObject(LPSECURITY_ATTRIBUTES attributes, bool manualReset, const WCHAR* name) {
    if (IsNamed(name)) {
        return OpenThroughProvider(
            [&](NamedObjectProvider& provider) { return provider.CreateWaitableTimer(name, attributes, manualReset); });
    }
    HANDLE handle = InsertHandle(std::make_shared<LocalWaitableTimer>(manualReset));
    // Callers of the create functions read the last error to tell a new object from an existing
    // one, so an old value must not remain.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

// The clock reading of a due time: negative is relative in 100-ns units, positive an absolute FILETIME.
int64_t DueTick(LONGLONG dueTime) {
    int64_t now = clock::Now();
    if (dueTime < 0) {
        // INT64_MIN has no positive counterpart and must be tested before the negation. The second
        // test keeps the sum below from overflowing; a time that far off counts as never.
        if (dueTime == INT64_MIN || -dueTime > clock::kNever - now) return clock::kNever;
        // Subtracting a negative value adds it: -10,000,000 means one second from now.
        return now - dueTime;
    }
    // The distance to the absolute time is measured in system time and then added to the clock
    // reading. A time already past gives now, so the timer expires on arming.
    int64_t untilDue = dueTime - clock::SystemTimeTicks();
    return untilDue <= 0 ? now : now + untilDue;
}

}  // namespace
}  // namespace standin

extern "C" HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name) {
    return standin::CreateTimerObject(attributes, manualReset != FALSE, name);
}

extern "C" HANDLE CreateWaitableTimerA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCSTR name) {
    std::u16string wide = standin::WideObjectName(name);
    return standin::CreateTimerObject(attributes, manualReset != FALSE, wide.c_str());
}

extern "C" HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD) {
    // Unknown flag bits are refused before any object is created.
    if ((flags & ~CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return standin::CreateTimerObject(attributes, (flags & CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0, name);
}

extern "C" HANDLE OpenWaitableTimerW(DWORD desiredAccess, BOOL, LPCWSTR name) {
    if (!standin::IsNamed(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return standin::OpenThroughProvider(
        [&](standin::NamedObjectProvider& provider) { return provider.OpenWaitableTimer(name, desiredAccess); });
}

extern "C" BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period,
                                 PTIMERAPCROUTINE completionRoutine, LPVOID, BOOL) {
    if (dueTime == nullptr || period < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (completionRoutine != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(timer);
    // The handle may name an object of another kind; what its ArmTimer returns then becomes the
    // last error. The shared pointer keeps the object alive during the call.
    DWORD error = object == nullptr ? ERROR_INVALID_HANDLE : object->ArmTimer(standin::DueTick(dueTime->QuadPart), period);
    if (error != ERROR_SUCCESS) SetLastError(error);
    return error == ERROR_SUCCESS;
}

extern "C" BOOL CancelWaitableTimer(HANDLE timer) {
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(timer);
    DWORD error = object == nullptr ? ERROR_INVALID_HANDLE : object->CancelTimer();
    if (error != ERROR_SUCCESS) SetLastError(error);
    return error == ERROR_SUCCESS;
}
