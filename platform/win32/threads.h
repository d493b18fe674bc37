// Threads: CreateThread, _beginthreadex, ResumeThread, GetExitCodeThread, GetCurrentThreadId,
// GetCurrentProcessId, GetThreadId.
//
// Reproduced: the thread handle is signalled when the thread ends; GetExitCodeThread reports STILL_ACTIVE
// (259) until then, then the start routine's result; CREATE_SUSPENDED holds the thread until
// ResumeThread. When a thread ends, the mutexes it still owns are abandoned and the exit work other
// stand-ins registered runs, before its handle is signalled. Thread ids are the kernel's thread ids
// (unique in the machine while the thread lives); the process id is the kernel's.
// Threads not started here (the main thread, std::thread) get a thread object on first use
// (GetCurrentThread duplicated, a mutex taken); it is signalled when they end, with exit code 0.
// Left out: TerminateThread, ExitThread, thread priorities and affinity; stack size is a hint.
#pragma once

#include <condition_variable>
#include <functional>

#include "platform/win32/waits.h"

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define THREAD_ALL_ACCESS 0x1FFFFFu

namespace standin {

class ThreadObject;
class LocalMutex;

namespace detail {
// The calling thread's record of the unnamed mutexes it owns, for their abandonment when it ends.
void NoteMutexTaken(const std::shared_ptr<LocalMutex>& mutex);
void NoteMutexReleased(const LocalMutex* mutex);
}  // namespace detail

// Runs `work` on the calling thread when it ends, before its handle is signalled (a named mutex's
// owner gives it up this way). With the thread's own identity still current.
void AtCurrentThreadExit(std::function<void()> work);

// The thread object of the calling thread (created on first use for threads not started here).
std::shared_ptr<ThreadObject> CurrentThreadObject();

class ThreadObject : public LocalWaitable {
public:
    const char* KindName() const override { return "thread"; }
    bool IsSignalledLocked(DWORD threadId) override;
    AcquireResult AcquireLocked(DWORD threadId) override;

    DWORD ThreadId() const { return threadId_; }
    // STILL_ACTIVE while the thread runs.
    DWORD ExitCode();

    // Internal to the thread machinery.
    void SetThreadId(DWORD id) { threadId_ = id; }
    void MarkEnded(DWORD exitCode);
    DWORD Resume();
    void WaitUntilResumed();
    void SetSuspended() { suspendCount_ = 1; }

private:
    DWORD threadId_ = 0;  // set once before the thread is visible to others
    bool ended_ = false;           // guarded by WaitLock()
    DWORD exitCode_ = STILL_ACTIVE;  // guarded by WaitLock()
    DWORD suspendCount_ = 0;       // guarded by WaitLock()
    std::condition_variable resumed_;  // with WaitLock()
};

}  // namespace standin

extern "C" {
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*startAddress)(void*), void* argumentList,
                         unsigned initFlag, unsigned* threadAddress);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
}
