// Mutexes: CreateMutex(W/A), OpenMutex(W/A), ReleaseMutex.
//
// Reproduced: a mutex is owned by one thread and recursive for it; ReleaseMutex by another thread fails
// with ERROR_NOT_OWNER; when the owner thread ends still holding it, the mutex is abandoned: the next
// wait takes it and reports WAIT_ABANDONED_0 + index. Named mutexes go through the named-object seam.
// Left out: the access mask of the handle.
#pragma once

#include "platform/win32/waits.h"

#define MUTEX_ALL_ACCESS 0x1F0001u
#define MUTEX_MODIFY_STATE 0x0001u

namespace standin {

class LocalMutex : public LocalWaitable {
public:
    const char* KindName() const override { return "mutex"; }
    DWORD ReleaseMutexOwnership(DWORD threadId) override;
    bool IsSignalledLocked(DWORD threadId) override;
    AcquireResult AcquireLocked(DWORD threadId) override;
    // The owner thread ended: with WaitLock() held.
    void AbandonLocked(DWORD threadId);

private:
    DWORD owner_ = 0;        // guarded by WaitLock(); 0 when free
    uint32_t recursion_ = 0;  // guarded by WaitLock()
    bool abandoned_ = false;  // guarded by WaitLock(); reported to the next taker
};

}  // namespace standin

extern "C" {
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
}
