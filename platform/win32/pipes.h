// Named pipes: CreateNamedPipe(W/A), ConnectNamedPipe, DisconnectNamedPipe, CreateFile on
// "\\.\pipe\NAME" (files.h), WaitNamedPipe(W/A), SetNamedPipeHandleState, TransactNamedPipe,
// GetNamedPipeServerProcessId, and ReadFile/WriteFile/CloseHandle and overlapped I/O (overlapped.h) on
// pipe handles. Works between processes: each pipe is an AF_UNIX SOCK_SEQPACKET socket below the root,
// named by a hash of the pipe name (pipe_wire.h).
//
// Reproduced: message mode (one write is one message; a message-mode read hands out a whole message and
// reports ERROR_MORE_DATA while part of it is left); byte read mode on the client until
// SetNamedPipeHandleState asks for message read mode; ERROR_FILE_NOT_FOUND at open when no server
// serves the name (also for a socket left by a dead server); ERROR_PIPE_BUSY when the server has no free
// instance (decided by the server from its own count of instances that wait for a client);
// WaitNamedPipe with its time-out on the clock, counted from the call also while a server is slow to
// answer (ERROR_SEM_TIMEOUT; NMPWAIT_USE_DEFAULT_WAIT takes the server's default); ERROR_BROKEN_PIPE
// for a read after the other end went away, ERROR_NO_DATA for a write; ERROR_PIPE_LISTENING before a
// client came; ERROR_PIPE_CONNECTED when a client came before ConnectNamedPipe; the server's process id
// and user, seen by the client (the user checked against the kernel's credentials of the server
// process, pipe_client.cpp). SIGPIPE is never raised.
// Deliberately different: a message larger than the socket buffer (a few hundred KiB) is refused with
// ERROR_INVALID_PARAMETER instead of being sent; all instances of one name are served by one process
// (a second server process gets ERROR_ACCESS_DENIED); the pipe's access direction, buffer sizes,
// security attributes and remote clients are not modelled; PIPE_NOWAIT is refused (ERROR_NOT_SUPPORTED).
// Time: a synchronous read blocks until data or the end of the pipe, as on Windows; callers that need a
// time-out use overlapped I/O and wait on the clock. A pending read does not hold the clock.
#pragma once

#include <string>

#include "platform/win32/files.h"
#include "platform/win32/overlapped.h"

#define PIPE_ACCESS_INBOUND 0x00000001u
#define PIPE_ACCESS_OUTBOUND 0x00000002u
#define PIPE_ACCESS_DUPLEX 0x00000003u
#define FILE_FLAG_FIRST_PIPE_INSTANCE 0x00080000u

#define PIPE_TYPE_BYTE 0x00000000u
#define PIPE_TYPE_MESSAGE 0x00000004u
#define PIPE_READMODE_BYTE 0x00000000u
#define PIPE_READMODE_MESSAGE 0x00000002u
#define PIPE_WAIT 0x00000000u
#define PIPE_NOWAIT 0x00000001u
#define PIPE_ACCEPT_REMOTE_CLIENTS 0x00000000u
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008u
#define PIPE_UNLIMITED_INSTANCES 255u

#define NMPWAIT_USE_DEFAULT_WAIT 0x00000000u
#define NMPWAIT_NOWAIT 0x00000001u
#define NMPWAIT_WAIT_FOREVER 0xFFFFFFFFu

namespace standin {

// The user (SID text) of the process serving a pipe, as the client's handle saw it at open; on a server
// handle, the server's own. False (ERROR_INVALID_HANDLE) for a handle that is not a pipe.
bool NamedPipeServerSid(HANDLE pipe, std::string* sid);

// Whether a server serves the pipe "\\.\pipe\NAME", without taking an instance or waiting on the clock:
// ERROR_SUCCESS when an instance is free, ERROR_PIPE_BUSY when all are taken, ERROR_FILE_NOT_FOUND when
// nobody serves it (ERROR_INVALID_NAME for a path that is not a pipe's).
DWORD NamedPipeAvailability(std::u16string_view path);

}  // namespace standin

extern "C" {
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES attributes);
HANDLE CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES attributes);
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
BOOL DisconnectNamedPipe(HANDLE pipe);
BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeOut);
BOOL WaitNamedPipeA(LPCSTR name, DWORD timeOut);
BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);
BOOL TransactNamedPipe(HANDLE pipe, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer, DWORD outBufferSize,
                       LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL GetNamedPipeServerProcessId(HANDLE pipe, ULONG* serverProcessId);
}
