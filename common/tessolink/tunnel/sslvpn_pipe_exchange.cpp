/*
 * Carries one request over the pipe and, if asked, reads one reply. Both halves go through
 * RunStep, which starts an overlapped operation, waits with a time limit and maps each way of
 * failing to the half's own failure code. The closed flag is looked at before the write and again
 * before the read, not during a wait. The reply is zeroed first and again after a failed read, so
 * it holds data only when the read succeeded.
 */
#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"

#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/waits.h"

namespace tessolink::tunnel {
namespace {

// An event owned for the length of one exchange.
class IoEvent {
public:
    explicit IoEvent(PipeCalls& calls) : calls_(calls), handle_(calls.CreateIoEvent()) {}
    ~IoEvent() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) calls_.Close(handle_);
    }
    IoEvent(const IoEvent&) = delete;
    IoEvent& operator=(const IoEvent&) = delete;
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    PipeCalls& calls_;
    HANDLE handle_;
};

// A null flag means the caller cannot be closed midway, as with DaemonPipeTransact, which passes
// none.
bool IsClosed(const std::atomic<int>* closed) { return closed != nullptr && closed->load() != 0; }

ExchangeOutcome Failed(ExchangeFailure failure, DWORD error, DWORD waitResult = 0) {
    ExchangeOutcome outcome;
    outcome.failure = failure;
    outcome.error = error;
    outcome.waitResult = waitResult;
    return outcome;
}

// One code per stage of RunStep: the start was refused, the wait did not end signalled, or the
// result could not be fetched.
struct StepFailures {
    ExchangeFailure broken;
    ExchangeFailure wait;
    ExchangeFailure result;
};

// One overlapped operation: started by `start`, waited for at most `timeoutMs` when pending.
// Sets `completedAtOnce` when it did not go pending.
template <class Start>
ExchangeOutcome RunStep(PipeCalls& calls, HANDLE pipe, HANDLE event, DWORD timeoutMs, const StepFailures& failures,
                        Start start, bool* completedAtOnce) {
    // Lives on this stack frame while the system may write to it, so no path may return with the
    // operation still pending.
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD done = 0;
    *completedAtOnce = false;
    if (start(&overlapped, &done)) {
        *completedAtOnce = true;
        return ExchangeOutcome{true};
    }
    const DWORD startError = GetLastError();
    if (startError != ERROR_IO_PENDING) return Failed(failures.broken, startError);
    const DWORD waited = calls.Wait(event, timeoutMs);
    if (waited != WAIT_OBJECT_0) {
        // Saved before the cancel, whose own calls can overwrite the last error. `waited` is
        // passed on too, since it tells a time-out from a failed wait.
        const DWORD waitError = GetLastError();
        calls.CancelAndSettle(pipe, &overlapped);
        return Failed(failures.wait, waitError, waited);
    }
    if (!calls.OverlappedResult(pipe, &overlapped, &done)) return Failed(failures.result, GetLastError());
    return ExchangeOutcome{true};
}

}  // namespace

ExchangeOutcome RunExchange(PipeCalls& calls, HANDLE pipe, const SSL_VPN_PIPE_REQUEST& request, bool readReply,
                            SSL_VPN_PIPE_REPLY& reply, const std::atomic<int>* closed) {
    std::memset(&reply, 0, sizeof reply);
    if (IsClosed(closed)) return Failed(ExchangeFailure::Closed, 0);

    // Created before anything is sent, so a failure here leaves the pipe untouched.
    IoEvent writeEvent(calls);
    if (!writeEvent.Valid()) return Failed(ExchangeFailure::WriteEvent, GetLastError());
    bool writtenAtOnce = false;
    ExchangeOutcome written = RunStep(
        calls, pipe, writeEvent.Get(), kSslvpnWriteTimeoutMs,
        {ExchangeFailure::WriteBroken, ExchangeFailure::WriteWait, ExchangeFailure::WriteResult},
        [&](OVERLAPPED* overlapped, DWORD* done) {
            return calls.Write(pipe, request.bytes, sizeof request.bytes, done, overlapped);
        },
        &writtenAtOnce);
    if (!written.ok) return written;
    if (!readReply) return written;
    // Closed between the halves: a write that finished at once still counts as success, though
    // without a reply, while one that went pending is reported as ClosedAfterWrite.
    if (IsClosed(closed)) return writtenAtOnce ? written : Failed(ExchangeFailure::ClosedAfterWrite, 0);

    // From here on the request is out, so a failure can leave its reply unread on the pipe.
    // ExchangeStatusQuery drops the connection for that reason.
    IoEvent readEvent(calls);
    if (!readEvent.Valid()) return Failed(ExchangeFailure::ReadEvent, GetLastError());
    bool readAtOnce = false;
    ExchangeOutcome read = RunStep(
        calls, pipe, readEvent.Get(), kSslvpnReadTimeoutMs,
        {ExchangeFailure::ReadBroken, ExchangeFailure::ReadWait, ExchangeFailure::ReadResult},
        [&](OVERLAPPED* overlapped, DWORD* done) {
            return calls.Read(pipe, &reply, sizeof reply, done, overlapped);
        },
        &readAtOnce);
    if (!read.ok) {
        // A failed read may have left part of a message in the buffer; the caller's record stays as it was.
        std::memset(&reply, 0, sizeof reply);
        return read;
    }
    // `ok` alone is also returned when no reply was read, so a caller that needs the reply must
    // test this as well.
    read.replyRead = true;
    return read;
}

}  // namespace tessolink::tunnel
