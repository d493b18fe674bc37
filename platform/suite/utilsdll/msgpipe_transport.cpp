/*
 * Carries one message to its pipe and brings back the answer. Exchange first looks for a test
 * route, which answers or fails the call in the calling thread; without one, the message is
 * encoded, written to the named pipe and, if a reply is expected, the reply is read and decoded.
 * Opening, writing and reading share a single deadline, so time spent on a busy pipe is missing
 * later for the reply. Win32 errors are turned into the negative results of the message pipe calls
 * on the way out.
 */
#include "platform/suite/utilsdll/msgpipe_transport.h"

#include <string>
#include <vector>

#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/suite/utilsdll/msgpipe_routes.h"
#include "platform/suite/utilsdll/msgpipe_wire.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/pipes.h"

namespace standin::utilsdll::detail {
namespace {

constexpr int kDefaultTimeoutMs = 5000;
constexpr size_t kReadChunk = 64 * 1024;

// Accepts both failure values, because CreateEventW reports failure with null and CreateFileW with
// INVALID_HANDLE_VALUE.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() {
        if (valid()) CloseHandle(handle_);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The whole call's deadline on the stand-in clock.
class Deadline {
public:
    // Any negative time-out means no deadline, not just -1.
    explicit Deadline(int timeoutMs)
        : at_(timeoutMs < 0 ? clock::kNever
                            : clock::DeadlineAfterMs(static_cast<uint32_t>(timeoutMs == 0 ? kDefaultTimeoutMs
                                                                                           : timeoutMs))) {}
    // Milliseconds left (INFINITE without a deadline, 0 once it passed).
    DWORD RemainingMs() const {
        if (at_ == clock::kNever) return INFINITE;
        int64_t left = at_ - clock::Now();
        if (left <= 0) return 0;
        // Rounds up, so that a single tick left gives 1 ms. Rounding down would report 0, which
        // means expired, before the deadline is reached.
        return static_cast<DWORD>((left + clock::kTicksPerMs - 1) / clock::kTicksPerMs);
    }

private:
    int64_t at_;
};

// Tries to open the pipe until it succeeds, fails for a reason other than being busy, or runs out
// of time. On success the caller owns *opened.
int OpenPipe(const std::u16string& pipe, const Deadline& deadline, HANDLE* opened) {
    for (;;) {
        HANDLE handle = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            // A client handle starts in byte mode. Message mode is what makes ReadFile stop at the
            // end of a record and report ERROR_MORE_DATA for a longer one.
            if (!SetNamedPipeHandleState(handle, &mode, nullptr, nullptr)) {
                CloseHandle(handle);
                return kMsgPipeBadReply;  // a byte pipe does not speak this framing
            }
            *opened = handle;
            return 0;
        }
        if (GetLastError() != ERROR_PIPE_BUSY) return kMsgPipeNotServed;
        DWORD left = deadline.RemainingMs();
        // Must be caught before the wait below, where a time-out of 0 would select the pipe's own
        // default wait.
        if (left == 0) return kMsgPipeBusy;
        // A successful wait does not reserve the instance: another client may take it first, so
        // the loop tries the open again.
        if (!WaitNamedPipeW(pipe.c_str(), left)) return GetLastError() == ERROR_SEM_TIMEOUT ? kMsgPipeBusy : kMsgPipeNotServed;
    }
}

// Finishes one overlapped operation that `started` began; WAIT_TIMEOUT when the deadline passed (the
// operation is then cancelled and can no longer touch its buffer), else the operation's Win32 result.
DWORD Finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, const Deadline& deadline, DWORD* bytes) {
    // Reads the last error of the call that began the operation, so nothing may come between that
    // call and this one.
    if (!started && GetLastError() != ERROR_IO_PENDING) return GetLastError();
    if (!started) {
        DWORD wait = WaitForSingleObject(overlapped.hEvent, deadline.RemainingMs());
        // An operation that completed just as the wait ran out still counts as done, and its
        // result is used.
        if (wait != WAIT_OBJECT_0 && !HasOverlappedIoCompleted(&overlapped)) {
            CancelIoEx(pipe, &overlapped);
            // Waits for the cancellation to finish; until then the system may still write to the
            // buffer and the OVERLAPPED on the caller's stack.
            GetOverlappedResult(pipe, &overlapped, bytes, TRUE);
            return WAIT_TIMEOUT;
        }
    }
    return GetOverlappedResult(pipe, &overlapped, bytes, TRUE) ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
}

int ResultOf(DWORD error) { return error == WAIT_TIMEOUT ? kMsgPipeTimedOut : kMsgPipeBroken; }

int OverThePipe(const std::u16string& pipe, const PipeMessage& message, int timeoutMs, PipeAnswer* answer) {
    Deadline deadline(timeoutMs);
    HANDLE opened = nullptr;
    int result = OpenPipe(pipe, deadline, &opened);
    if (result != 0) return result;
    ScopedHandle handle(opened);
    ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) return kMsgPipeBroken;

    std::vector<uint8_t> request = wire::EncodeRequest(message);
    OVERLAPPED write{};
    write.hEvent = event.get();
    DWORD bytes = 0;
    BOOL started = WriteFile(handle.get(), request.data(), static_cast<DWORD>(request.size()), &bytes, &write);
    DWORD error = Finish(handle.get(), write, started, deadline, &bytes);
    if (error != ERROR_SUCCESS) return ResultOf(error);
    // For a post, success means that the record was written, not that the peer has handled it.
    if (!message.expectsReply) return 0;

    std::vector<uint8_t> reply;
    for (;;) {
        size_t offset = reply.size();
        // Grows the buffer by one chunk for each round and trims it to the bytes received
        // afterwards, so the pieces of a long reply join without gaps.
        reply.resize(offset + kReadChunk);
        OVERLAPPED read{};
        read.hEvent = event.get();
        started = ReadFile(handle.get(), reply.data() + offset, static_cast<DWORD>(kReadChunk), &bytes, &read);
        error = Finish(handle.get(), read, started, deadline, &bytes);
        reply.resize(offset + (error == ERROR_SUCCESS || error == ERROR_MORE_DATA ? bytes : 0));
        if (error == ERROR_SUCCESS) break;
        if (error != ERROR_MORE_DATA) return ResultOf(error);
    }
    // Only a whole record is decoded; a reply of zero bytes fails here too, as it is shorter than
    // the header.
    std::optional<PipeAnswer> decoded = wire::DecodeReply(reply.data(), reply.size());
    if (!decoded) return kMsgPipeBadReply;
    *answer = std::move(*decoded);
    return 0;
}

}  // namespace

// A route replaces the pipe completely, and the time-out does not limit its handler.
int Exchange(std::u16string_view pipe, const PipeMessage& message, int timeoutMs, PipeAnswer* answer) {
    if (std::optional<Route> route = FindRoute(pipe)) {
        // Must come before the handler is used, because a failure route has none.
        if (route->failure) return *route->failure;
        std::optional<PipeAnswer> routed = route->handler(message);
        // The handler has run for its effects; a post succeeds even if it returned nothing.
        if (!message.expectsReply) return 0;
        if (!routed) return kMsgPipeBroken;
        *answer = std::move(*routed);
        return 0;
    }
    return OverThePipe(std::u16string(pipe), message, timeoutMs, answer);
}

}  // namespace standin::utilsdll::detail
