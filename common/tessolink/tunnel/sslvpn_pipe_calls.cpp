/*
 * Forwards each pipe operation to its Win32 function and adds no state of its own. The pipe is
 * opened for overlapped use, so Write and Read may return FALSE with ERROR_IO_PENDING; the caller
 * then waits on the event and fetches the result. If that wait does not succeed, CancelAndSettle
 * must run before the buffer and OVERLAPPED are released.
 */
#include "common/tessolink/tunnel/sslvpn_pipe_calls.h"

#include "platform/win32/events.h"
#include "platform/win32/files.h"
#include "platform/win32/overlapped.h"
#include "platform/win32/pipes.h"
#include "platform/win32/waits.h"

namespace tessolink::tunnel {

HANDLE PipeCalls::OpenPipe(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

BOOL PipeCalls::WaitForPipe(const char* name, DWORD timeoutMs) { return WaitNamedPipeA(name, timeoutMs); }

BOOL PipeCalls::SetMessageReadMode(HANDLE pipe) {
    DWORD mode = PIPE_READMODE_MESSAGE;
    return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
}

bool PipeCalls::ServerAccount(HANDLE pipe, std::string* sid) { return standin::NamedPipeServerSid(pipe, sid); }

HANDLE PipeCalls::CreateIoEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

BOOL PipeCalls::Write(HANDLE pipe, const void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    return WriteFile(pipe, data, size, done, overlapped);
}

BOOL PipeCalls::Read(HANDLE pipe, void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    return ReadFile(pipe, data, size, done, overlapped);
}

DWORD PipeCalls::Wait(HANDLE event, DWORD timeoutMs) { return WaitForSingleObject(event, timeoutMs); }

BOOL PipeCalls::OverlappedResult(HANDLE pipe, OVERLAPPED* overlapped, DWORD* done) {
    // FALSE means no waiting: asked too early, this fails with ERROR_IO_INCOMPLETE, so it belongs
    // after a signalled wait.
    return GetOverlappedResult(pipe, overlapped, done, FALSE);
}

void PipeCalls::CancelAndSettle(HANDLE pipe, OVERLAPPED* overlapped) {
    // The stand-in's CancelIoEx returns only once the operation is complete; a result taken afterwards
    // with waiting is then immediate, and it is what Windows needs before the buffers may go.
    if (CancelIoEx(pipe, overlapped) || GetLastError() != ERROR_NOT_FOUND) {
        // ERROR_NOT_FOUND means no request was left to cancel, so the wait is skipped. Otherwise
        // the system may still write to the buffer.
        DWORD ignored = 0;
        GetOverlappedResult(pipe, overlapped, &ignored, TRUE);
    }
}

BOOL PipeCalls::Close(HANDLE handle) { return CloseHandle(handle); }

PipeCalls& SystemPipeCalls() {
    static PipeCalls calls;
    return calls;
}

}  // namespace tessolink::tunnel
