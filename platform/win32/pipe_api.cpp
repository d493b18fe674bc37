// The named-pipe calls that work on any pipe handle, and the server's own calls.
#include <memory>

#include "platform/win32/pipe_end.h"
#include "platform/win32/pipe_server.h"
#include "platform/win32/pipe_wire.h"
#include "platform/win32/pipes.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

// Success also sets the last error, to ERROR_SUCCESS, so a stale code from an earlier call does
// not linger. Calls that return TRUE without going through here leave the last error as it was.
BOOL Report(DWORD error) {
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// Pipe creation signals failure with INVALID_HANDLE_VALUE rather than null, so callers must
// compare against that value.
HANDLE FailCreate(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Bits outside these masks make the create fail instead of being ignored, so a caller never
// believes an unknown flag took effect. PIPE_ACCESS_DUPLEX is the inbound and outbound bits
// together, so each single direction passes too.
constexpr DWORD kKnownOpenModes = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE |
                                  FILE_FLAG_WRITE_THROUGH;
// PIPE_NOWAIT is listed although it is refused later: that way it yields ERROR_NOT_SUPPORTED
// instead of ERROR_INVALID_PARAMETER. The byte modes are zero bits and need no entry.
constexpr DWORD kKnownPipeModes = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT | PIPE_REJECT_REMOTE_CLIENTS;

}  // namespace

bool NamedPipeServerSid(HANDLE pipe, std::string* sid) {
    auto end = LookupHandleAs<PipeEnd>(pipe);
    // The handle is judged first: if both arguments are bad, the error is ERROR_INVALID_HANDLE.
    if (end == nullptr || sid == nullptr) {
        SetLastError(end == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    *sid = end->ServerSid();
    return true;
}

}  // namespace standin

// Checks the arguments, joins the listener for the name, and wraps it in a new instance whose
// handle is returned. The buffer sizes and security attributes are accepted but have no effect.
extern "C" HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD,
                                   DWORD, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES) {
    if (name == nullptr) return standin::FailCreate(ERROR_INVALID_PARAMETER);
    std::optional<std::u16string> pipeName = standin::pipewire::PipeNameOf(name);
    if (!pipeName) return standin::FailCreate(ERROR_INVALID_NAME);
    // At least one direction bit is required, and the instance limit must lie between 1 and
    // PIPE_UNLIMITED_INSTANCES.
    if ((openMode & ~standin::kKnownOpenModes) != 0 || (openMode & PIPE_ACCESS_DUPLEX) == 0 ||
        (pipeMode & ~standin::kKnownPipeModes) != 0 || maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES) {
        return standin::FailCreate(ERROR_INVALID_PARAMETER);
    }
    bool messageType = (pipeMode & PIPE_TYPE_MESSAGE) != 0;
    bool messageRead = (pipeMode & PIPE_READMODE_MESSAGE) != 0;
    // A byte pipe keeps no message boundaries, so there would be nothing for message reads to
    // follow. The reverse, a message pipe read as bytes, is allowed.
    if (messageRead && !messageType) return standin::FailCreate(ERROR_INVALID_PARAMETER);
    if ((pipeMode & PIPE_NOWAIT) != 0) return standin::FailCreate(ERROR_NOT_SUPPORTED);
    std::shared_ptr<standin::PipeListener> listener;
    // Comes after the argument checks, so a refused call never reaches the listener shared under
    // this name.
    DWORD error = standin::JoinPipeListener(*pipeName, openMode, pipeMode, maxInstances, defaultTimeOut, &listener);
    if (error != ERROR_SUCCESS) return standin::FailCreate(error);
    // The instance takes over this reference to the listener, so the local pointer is empty from
    // here on.
    auto instance = std::make_shared<standin::PipeInstance>(std::move(listener),
                                                            (openMode & FILE_FLAG_OVERLAPPED) != 0, messageType,
                                                            messageRead);
    SetLastError(ERROR_SUCCESS);
    return standin::InsertHandle(std::move(instance));
}

extern "C" HANDLE CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                                   DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeOut,
                                   LPSECURITY_ATTRIBUTES attributes) {
    // Tested before the conversion, which needs a real string; the wide function's own null test
    // would come too late.
    if (name == nullptr) return standin::FailCreate(ERROR_INVALID_PARAMETER);
    std::u16string wide = standin::Utf8ToUtf16(name);
    return CreateNamedPipeW(wide.c_str(), openMode, pipeMode, maxInstances, outBufferSize, inBufferSize,
                            defaultTimeOut, attributes);
}

extern "C" BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
    auto instance = standin::LookupHandleAs<standin::PipeInstance>(pipe);
    if (instance == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    // Any code but ERROR_SUCCESS comes out as FALSE, including ERROR_IO_PENDING, by which Windows
    // means that an overlapped connect is still under way.
    return standin::Report(instance->Connect(overlapped));
}

extern "C" BOOL DisconnectNamedPipe(HANDLE pipe) {
    auto instance = standin::LookupHandleAs<standin::PipeInstance>(pipe);
    if (instance == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    return standin::Report(instance->Disconnect());
}

extern "C" BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD, LPDWORD) {
    auto end = standin::LookupHandleAs<standin::PipeEnd>(pipe);
    if (end == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    // A null mode asks for no change, so the call succeeds once the handle is known to be a pipe.
    if (mode == nullptr) return TRUE;
    if ((*mode & ~(PIPE_READMODE_MESSAGE | PIPE_NOWAIT)) != 0) return standin::Report(ERROR_INVALID_PARAMETER);
    if ((*mode & PIPE_NOWAIT) != 0) return standin::Report(ERROR_NOT_SUPPORTED);
    // A mode of 0 is a real request: it switches the end back to byte reads. The message type was
    // fixed at creation and is not among the bits accepted here.
    return standin::Report(end->SetMessageRead((*mode & PIPE_READMODE_MESSAGE) != 0));
}

extern "C" BOOL TransactNamedPipe(HANDLE pipe, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                                  DWORD outBufferSize, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
    // Cleared before the checks, so a call that fails early does not leave an old count behind.
    if (bytesRead != nullptr) *bytesRead = 0;
    auto end = standin::LookupHandleAs<standin::PipeEnd>(pipe);
    if (end == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    if (!end->MessageRead()) return standin::Report(ERROR_BAD_PIPE);
    // Data already waiting would be taken for the reply to this request, so the call stops before
    // writing anything.
    if (end->HasUnreadData()) return standin::Report(ERROR_PIPE_BUSY);
    DWORD written = 0;
    // The write gets no OVERLAPPED: the caller's one can track a single operation and is kept for
    // the read. A failed write ends the call, since no reply would follow.
    DWORD error = end->Write(inBuffer, inBufferSize, &written, nullptr);
    if (error != ERROR_SUCCESS) return standin::Report(error);
    return standin::Report(end->Read(outBuffer, outBufferSize, bytesRead, overlapped));
}

extern "C" BOOL GetNamedPipeServerProcessId(HANDLE pipe, ULONG* serverProcessId) {
    auto end = standin::LookupHandleAs<standin::PipeEnd>(pipe);
    if (end == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    // Like the SID query above, this tests the handle before the output pointer, and success
    // leaves the last error alone.
    if (serverProcessId == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    *serverProcessId = end->ServerProcessId();
    return TRUE;
}
