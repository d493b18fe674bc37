// Overlapped I/O: GetOverlappedResult(Ex), CancelIoEx, CancelIo, HasOverlappedIoCompleted.
//
// Reproduced: an OVERLAPPED's Internal holds the status of its operation (STATUS_PENDING while it runs)
// and InternalHigh the bytes moved; the operation's event is reset when it starts and set when it ends;
// GetOverlappedResult reports ERROR_IO_INCOMPLETE without waiting, the operation's own error after it
// (ERROR_MORE_DATA, ERROR_BROKEN_PIPE, ERROR_OPERATION_ABORTED for a cancelled one). CancelIoEx returns
// only once the operation can no longer touch its buffer or its OVERLAPPED: the cancelled operation is
// then already complete, with its event set. ERROR_NOT_FOUND when nothing was pending.
// Left out: I/O completion ports, alertable completion routines. Plain-file I/O is never pending here.
#pragma once

#include <atomic>

#include "platform/win32/handles.h"

#define STATUS_PENDING 0x00000103u
#define STATUS_SUCCESS_CODE 0x00000000u
#define HasOverlappedIoCompleted(overlapped) (standin::OverlappedStatus(overlapped) != STATUS_PENDING)

namespace standin {

// What objects with pending I/O offer to CancelIoEx: cancel the operation of `overlapped` (every
// operation of the calling thread's handle when null) and return only when it can no longer touch its
// buffer. ERROR_NOT_FOUND when none was pending.
class CancellableIo {
public:
    virtual ~CancellableIo() = default;
    virtual DWORD CancelPending(OVERLAPPED* overlapped) = 0;
};

// The status word of an OVERLAPPED, read and written atomically (the I/O worker writes it while the
// caller may look).
ULONG_PTR OverlappedStatus(const OVERLAPPED* overlapped);

// Marks an operation as started: STATUS_PENDING, no bytes, its event reset.
void StartOverlapped(OVERLAPPED* overlapped);

// Completes an operation with a Win32 result: the bytes and status are stored, then the event is set.
void CompleteOverlapped(OVERLAPPED* overlapped, DWORD error, DWORD bytes);

}  // namespace standin

extern "C" {
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
BOOL GetOverlappedResultEx(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, DWORD milliseconds,
                           BOOL alertable);
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);
BOOL CancelIo(HANDLE file);
}
