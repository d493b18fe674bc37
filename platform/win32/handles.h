// Kernel-object handles: the process's handle table, CloseHandle and DuplicateHandle (same process).
//
// Reproduced: a HANDLE names a reference-counted object; closing a handle drops one reference, so an
// object stays alive while another handle, a duplicate or a thread blocked in a wait still uses it (a
// handle closed while a thread waits on it is safe: the wait goes on with the object). Handle values are
// never reused within a process, so a stale handle fails with ERROR_INVALID_HANDLE instead of reaching a
// newer object. GetCurrentProcess()/GetCurrentThread() return the pseudo-handles -1 and -2.
// Left out: inheritance into child processes, access masks (a duplicate has the same access), handles of
// other processes (DuplicateHandle works only within this process).
//
// The seam for other stand-ins (named objects, pipes, processes, tokens, registry keys...): derive a
// class from standin::KernelObject (or from LocalWaitable / PolledWaitable in waits.h when it can be
// waited on), override the operations its kind supports, and hand it out with InsertHandle. The generic
// Win32 entry points (CloseHandle, the waits, SetEvent, ReleaseMutex, ReadFile, WriteFile, ...) look the
// handle up and call the object's virtual operation; the default of each refuses with
// ERROR_INVALID_HANDLE, which is what Windows answers for a handle of the wrong kind.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

#define HANDLE_FLAG_INHERIT 0x00000001u
#define HANDLE_FLAG_PROTECT_FROM_CLOSE 0x00000002u

namespace standin {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    virtual ~KernelObject() = default;

    // A short name of the kind for diagnostics ("event", "mutex", "file", "pipe", ...).
    virtual const char* KindName() const = 0;

    // Called each time a handle to this object is closed (the object may live on in other handles).
    virtual void HandleClosed() {}

    // True for a process object that names this process (DuplicateHandle accepts it as the process).
    virtual bool IsCurrentProcess() const { return false; }

    // Event operations (SetEvent, ResetEvent). Returns a Win32 error code, ERROR_SUCCESS when done.
    virtual DWORD SetEventState(bool signalled);
    // ReleaseMutex by the thread `threadId`.
    virtual DWORD ReleaseMutexOwnership(DWORD threadId);
    // ReleaseSemaphore.
    virtual DWORD ReleaseSemaphoreCount(LONG count, LONG* previousCount);
    // SetWaitableTimer (`dueTick` a clock reading, clock.h) and CancelWaitableTimer.
    virtual DWORD ArmTimer(int64_t dueTick, LONG periodMs);
    virtual DWORD CancelTimer();

    // I/O on files, pipes and devices. `done` receives the bytes moved also when an error is returned
    // (ERROR_MORE_DATA hands over part of a message). ERROR_IO_PENDING starts overlapped I/O.
    virtual DWORD Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    virtual DWORD Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    virtual DWORD FlushBuffers();
};

// Adds a handle for `object` to the table. Never returns null or INVALID_HANDLE_VALUE.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object a handle names (resolving GetCurrentThread()'s pseudo-handle), or null when the handle is
// not valid. Does not touch the last error.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object as `T`, or null when the handle is not valid or names another kind.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Number of handles now open in the table (tests use it to find leaks).
size_t OpenHandleCount();

// The pseudo-handles.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

}  // namespace standin

extern "C" {
BOOL CloseHandle(HANDLE handle);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess, LPHANDLE targetHandle,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
}
