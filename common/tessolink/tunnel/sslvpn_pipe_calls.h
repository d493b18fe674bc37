// The platform calls a tunnel pipe client makes, behind one small interface. The system one forwards to
// the Win32 functions; tests put a scripted one in front of it to reach failures the real pipe rarely
// shows (an event that cannot be created, a write that never completes, busy a given number of times).
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace tessolink::tunnel {

class PipeCalls {
public:
    virtual ~PipeCalls() = default;

    // CreateFileA with read and write access, no sharing, OPEN_EXISTING, FILE_FLAG_OVERLAPPED.
    virtual HANDLE OpenPipe(const char* name);
    virtual BOOL WaitForPipe(const char* name, DWORD timeoutMs);
    virtual BOOL SetMessageReadMode(HANDLE pipe);
    // The user (SID text) of the process that serves the pipe.
    virtual bool ServerAccount(HANDLE pipe, std::string* sid);
    // A manual-reset, unsignalled, unnamed event.
    virtual HANDLE CreateIoEvent();
    virtual BOOL Write(HANDLE pipe, const void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    virtual BOOL Read(HANDLE pipe, void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    virtual DWORD Wait(HANDLE event, DWORD timeoutMs);
    virtual BOOL OverlappedResult(HANDLE pipe, OVERLAPPED* overlapped, DWORD* done);
    // Cancels a pending operation and returns once it can no longer touch its buffer.
    virtual void CancelAndSettle(HANDLE pipe, OVERLAPPED* overlapped);
    virtual BOOL Close(HANDLE handle);
};

// The calls that go straight to the platform.
PipeCalls& SystemPipeCalls();

}  // namespace tessolink::tunnel
