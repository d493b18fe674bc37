// One exchange on the tunnel pipe: one 4104-byte request message and, unless the caller skips it, one
// reply message of up to 800 bytes. Writes wait at most 10 s and reads 20 s on the platform clock. An
// operation still pending when its wait ends is cancelled and settled before the buffers go, and the
// exchange fails; the caller must then drop the connection, or the late reply would be taken for the
// next request's.
#pragma once

#include <atomic>

#include "common/tessolink/tunnel/sslvpn_pipe_calls.h"
#include "common/tessolink/tunnel/sslvpn_pipe_records.h"

namespace tessolink::tunnel {

inline constexpr DWORD kSslvpnWriteTimeoutMs = 10000;
inline constexpr DWORD kSslvpnReadTimeoutMs = 20000;

// Where an exchange stopped.
enum class ExchangeFailure {
    None,
    Closed,          // the client was closed before anything was sent
    WriteEvent,      // the write's event could not be created
    WriteBroken,     // the write neither completed nor went pending
    WriteWait,       // the pending write's wait did not succeed
    WriteResult,     // the pending write's result was a failure
    ReadEvent,
    ReadBroken,
    ReadWait,
    ReadResult,
    ClosedAfterWrite,  // closed meanwhile, after a write that had to wait
};

struct ExchangeOutcome {
    bool ok = false;
    bool replyRead = false;  // the reply buffer holds what the service sent
    ExchangeFailure failure = ExchangeFailure::None;
    DWORD error = 0;       // the last error of the failed step
    DWORD waitResult = 0;  // for the two wait failures
};

// `closed`, when given, is looked at before the events are made and again after the write: once set,
// nothing more is sent or read, and the exchange succeeds only when the write had completed at once.
// `reply` is zeroed first; it receives the reply only when `readReply` is set.
ExchangeOutcome RunExchange(PipeCalls& calls, HANDLE pipe, const SSL_VPN_PIPE_REQUEST& request, bool readReply,
                            SSL_VPN_PIPE_REPLY& reply, const std::atomic<int>* closed = nullptr);

}  // namespace tessolink::tunnel
