// Processes and sessions as the identity stand-in knows them (identity.h): OpenProcess,
// ProcessIdToSessionId, WTSGetActiveConsoleSessionId, QueryFullProcessImageNameW, and the Windows folder
// (GetWindowsDirectoryW, GetSystemWindowsDirectoryW).
//
// Reproduced: a process handle for this process, a simulated process or a registered live one; opening
// another user's process needs an administrator or the system (ERROR_ACCESS_DENIED otherwise); an id that
// names no process gives ERROR_INVALID_PARAMETER; the image path in Windows form, with
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
// Left out: waiting on a process, exit codes, termination (a simulated process is never signalled), and
// the native path form of QueryFullProcessImageNameW.
#pragma once

#include "platform/win32/handles.h"
#include "platform/win32/identity.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_DUP_HANDLE 0x0040u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

namespace standin {

class ProcessObject : public KernelObject {
public:
    ProcessObject(DWORD pid, ACCESS_MASK access) : pid_(pid), access_(access) {}
    const char* KindName() const override { return "process"; }
    DWORD Pid() const { return pid_; }
    ACCESS_MASK Access() const { return access_; }

private:
    const DWORD pid_;
    const ACCESS_MASK access_;
};

// The process id a process handle names (GetCurrentProcess()'s pseudo-handle included), with the handle's
// access; false for anything else.
bool ResolveProcessHandle(HANDLE process, DWORD& pid, ACCESS_MASK& access);

// The process behind a handle opened with a query right: ERROR_INVALID_HANDLE for anything else,
// ERROR_ACCESS_DENIED without PROCESS_QUERY_(LIMITED_)INFORMATION, ERROR_INVALID_PARAMETER once it is gone.
DWORD QueriedProcess(HANDLE process, identity::ProcessRecord& out);

}  // namespace standin

extern "C" {
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
DWORD WTSGetActiveConsoleSessionId();
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
}
