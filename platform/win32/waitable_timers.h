// Waitable timers: CreateWaitableTimer(W/A), CreateWaitableTimerEx(W), OpenWaitableTimer(W),
// SetWaitableTimer, CancelWaitableTimer, on the one clock (clock.h).
//
// Reproduced: a negative due time is relative, in 100-ns units; a positive one is an absolute FILETIME
// (UTC), measured against the clock's system time; a period (ms) re-arms the timer after each expiry. A
// manual-reset (notification) timer stays signalled until it is set again; an auto-reset
// (synchronization) timer releases one wait per expiry, and expiries missed while nobody waited collapse
// into one. SetWaitableTimer resets the signalled state; CancelWaitableTimer stops the timer without
// changing its state. Named timers go through the named-object seam.
// Left out: the completion routine (an APC; there are none in the stand-ins: a non-null routine fails with
// ERROR_NOT_SUPPORTED) and resuming a suspended system.
#pragma once

#include "platform/win32/waits.h"

#define TIMER_ALL_ACCESS 0x1F0003u
#define TIMER_MODIFY_STATE 0x0002u
#define CREATE_WAITABLE_TIMER_MANUAL_RESET 0x00000001u

using PTIMERAPCROUTINE = void (*)(LPVOID argument, DWORD timerLowValue, DWORD timerHighValue);

namespace standin {

class LocalWaitableTimer : public LocalWaitable {
public:
    explicit LocalWaitableTimer(bool manualReset) : manualReset_(manualReset) {}
    const char* KindName() const override { return "waitable timer"; }
    bool IsSignalledLocked(DWORD threadId) override;
    AcquireResult AcquireLocked(DWORD threadId) override;
    int64_t NextTimeChangeLocked() override;

    // `dueTick` is a clock reading; `periodMs` 0 for a one-shot timer.
    DWORD ArmTimer(int64_t dueTick, LONG periodMs) override;
    DWORD CancelTimer() override;

private:
    void CatchUpLocked();

    const bool manualReset_;
    bool signalled_ = false;           // guarded by WaitLock()
    int64_t nextDue_ = clock::kNever;  // guarded by WaitLock()
    int64_t periodTicks_ = 0;          // guarded by WaitLock()
};

}  // namespace standin

extern "C" {
HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
HANDLE CreateWaitableTimerA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCSTR name);
HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
HANDLE OpenWaitableTimerW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period, PTIMERAPCROUTINE completionRoutine,
                      LPVOID completionArgument, BOOL resume);
BOOL CancelWaitableTimer(HANDLE timer);
}
