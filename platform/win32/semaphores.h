// Semaphores: CreateSemaphore(W/A), OpenSemaphore(W/A), ReleaseSemaphore.
//
// Reproduced: a count between 0 and the maximum; each satisfied wait takes one; a release beyond the
// maximum fails with ERROR_TOO_MANY_POSTS and changes nothing; bad counts fail with
// ERROR_INVALID_PARAMETER. Named semaphores go through the named-object seam.
#pragma once

#include "platform/win32/waits.h"

#define SEMAPHORE_ALL_ACCESS 0x1F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u

namespace standin {

class LocalSemaphore : public LocalWaitable {
public:
    LocalSemaphore(LONG initialCount, LONG maximumCount) : count_(initialCount), maximum_(maximumCount) {}
    const char* KindName() const override { return "semaphore"; }
    DWORD ReleaseSemaphoreCount(LONG count, LONG* previousCount) override;
    bool IsSignalledLocked(DWORD threadId) override;
    AcquireResult AcquireLocked(DWORD threadId) override;

private:
    LONG count_;  // guarded by WaitLock()
    const LONG maximum_;
};

}  // namespace standin

extern "C" {
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
HANDLE OpenSemaphoreA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
}
