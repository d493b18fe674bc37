// The stand-alone client's cached pipe and its exchange.
#include <cstring>
#include <mutex>
#include <string>

#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "common/tessolink/tunnel/sslvpn_daemon_pipe.h"
#include "common/tessolink/tunnel/sslvpn_pipe_calls.h"
#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "platform/win32/errors.h"

namespace tessolink::tunnel {
namespace {

// Never destroyed: components may query from threads that outlive static destruction, and the handle
// is not closed at unload.
struct CachedPipe {
    std::recursive_mutex lock;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

CachedPipe& Cached() {
    static auto* cached = new CachedPipe();
    return *cached;
}

bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Code 13's reply names the connection and its state; only the tunnel service may say so.
bool ServedByTunnelService(PipeCalls& calls, HANDLE pipe) {
    std::string server;
    return calls.ServerAccount(pipe, &server) && SameAccount(server, TunnelServiceAccount());
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockDaemonPipe() { return std::unique_lock<std::recursive_mutex>(Cached().lock); }

int ExchangeStatusQuery(_STATUS* status) {
    std::unique_lock<std::recursive_mutex> held = LockDaemonPipe();
    HANDLE pipe = DaemonPipeOpen();
    if (!Valid(pipe)) return kStatusQueryNoPipe;
    if (!DaemonPipeTransact(pipe, kSslvpnQueryTunnelStatus, status)) {
        // The reply may still be on its way; a new connection never receives it.
        DaemonPipeClose();
        return kStatusQueryFailed;
    }
    return kStatusQueryDone;
}

}  // namespace tessolink::tunnel

HANDLE DaemonPipeOpen() {
    using namespace tessolink::tunnel;
    std::unique_lock<std::recursive_mutex> held = LockDaemonPipe();
    CachedPipe& cached = Cached();
    if (Valid(cached.handle)) return cached.handle;
    PipeCalls& calls = SystemPipeCalls();
    HANDLE pipe = calls.OpenPipe(kSslvpnPipeName);
    if (!Valid(pipe)) return INVALID_HANDLE_VALUE;
    if (!ServedByTunnelService(calls, pipe)) {
        calls.Close(pipe);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    calls.SetMessageReadMode(pipe);
    cached.handle = pipe;
    return pipe;
}

void DaemonPipeClose() {
    using namespace tessolink::tunnel;
    std::unique_lock<std::recursive_mutex> held = LockDaemonPipe();
    CachedPipe& cached = Cached();
    if (!Valid(cached.handle)) return;
    SystemPipeCalls().Close(cached.handle);
    cached.handle = INVALID_HANDLE_VALUE;
}

int DaemonPipeTransact(HANDLE pipe, unsigned short code, _STATUS* status) {
    using namespace tessolink::tunnel;
    if (!Valid(pipe)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A handle carries one exchange at a time: a second writer would take the first one's reply.
    std::unique_lock<std::recursive_mutex> held = LockDaemonPipe();
    SSL_VPN_PIPE_REQUEST request;
    BeginRequest(request, code);
    SSL_VPN_PIPE_REPLY reply;
    const ExchangeOutcome outcome = RunExchange(SystemPipeCalls(), pipe, request, true, reply);
    if (!outcome.ok || !outcome.replyRead) {
        SetLastError(outcome.error != 0 ? outcome.error : ERROR_PIPE_NOT_CONNECTED);
        return 0;
    }
    if (status != nullptr) std::memcpy(status, &reply.status, sizeof *status);
    return 1;
}
