// The tunnel service's double: serves "\\.\pipe\KesvaSslvpnNamedPipe" through the pipe stand-in, with
// several instances, so the client can reopen while an old connection lingers. It records every request
// (its bytes and decoded payload) in order, answers code 12 with nothing and every other code with an
// 800-byte reply whose header holds the request's code (bytes 0..3) and sequence number (4..7), so a
// test can prove which request a reply belongs to. The client ignores the header; the same 8 bytes are
// mirrored into the status's first reserved bytes, which the client keeps as received.
//
// Its status is scriptable: code 4 with Rcode 0 brings the tunnel up (bConnectionUp 1, adapter status 2);
// code 5 brings it down, after an optional delay on the clock; counters, their step per status query (to
// cross a wrap), the proxy-logon request and the result codes can be set, and code 12's name is echoed at
// offset 520.
//
// Faults, one per coming reply or per coming reply to one code: slow (the reply is held until the client has given up: in-process the
// double moves the clock past the client's read time-out; then the late reply goes out when the client
// sends its next request on the same connection, or is lost when it hangs up), short (100 bytes), long
// (900 bytes, ERROR_MORE_DATA for the client), break (the connection is dropped instead of a reply).
// Busy: every free instance taken by the double's own blocking connections until released.
//
// The virtual adapter "kvsvnic" is kept in the machine facts (platform/com/machine_facts.h): present
// from Start, status 2 while the tunnel is up and 7 otherwise, with the service's fixed hardware address and
// a day's DHCP lease on 10.212.134.200/24 while the tunnel is up (no address otherwise), so the adapter
// checks of the tunnel layer see what a real service would make them see.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/win32/types.h"
#include "tests/peers/tunnel_service/tunnel_request_decoder.h"

namespace peers {

enum class ReplyFault { None, Slow, Short, Long, Break };

struct TunnelRequest {
    uint32_t sequence = 0;
    // The serial number (from 1) of the connection it came on. Requests on different connections may be
    // numbered out of the client's order: each connection is read by its own thread.
    size_t connection = 0;
    SSL_VPN_PIPE_REQUEST bytes{};
    DecodedRequest decoded;
};

inline constexpr uint32_t kAdapterUp = 2;
inline constexpr uint32_t kAdapterDown = 7;

class TunnelServiceDouble {
public:
    struct Options {
        DWORD instances = 4;
        // In-process: a slow reply moves this process's clock past the client's read time-out.
        bool slowAdvancesClock = true;
    };

    TunnelServiceDouble();
    explicit TunnelServiceDouble(Options options);
    ~TunnelServiceDouble();
    TunnelServiceDouble(const TunnelServiceDouble&) = delete;
    TunnelServiceDouble& operator=(const TunnelServiceDouble&) = delete;

    // Creates the instances and starts serving; the Win32 error of CreateNamedPipe otherwise.
    DWORD Start();
    void Stop();

    // The next `count` replies (code 12 has none and takes no fault) suffer `fault`.
    void FailNext(ReplyFault fault, int count = 1);
    // The next `count` replies to requests with `code` suffer `fault`, before any fault of FailNext.
    void FailCode(uint16_t code, ReplyFault fault, int count = 1);
    // Takes every free instance (true) or gives them back (false). True when the pipe is busy afterwards.
    bool SetBusy(bool busy);

    void SetResultCodes(uint32_t rcode, uint32_t hcode);
    void SetCounters(uint32_t first, uint32_t second);
    // Added to the counters at every status query (code 1), wrapping at 2^32.
    void SetTrafficStep(uint32_t first, uint32_t second);
    void SetNeedProxyLogon(bool need);
    void SetDownDelayMs(uint32_t ms);
    void EditStatus(const std::function<void(_STATUS&)>& edit);

    _STATUS Status();
    uint32_t AdapterStatus();
    std::vector<TunnelRequest> Requests();
    // Blocks in real time until at least `count` requests came; false when `limit` passed first.
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    size_t Connections();
    // Blocks in real time until at least `count` connections were accepted.
    bool WaitForConnections(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The last request of the newest connection that carried one (a default record when none came).
    TunnelRequest LastOnNewestConnection();

private:
    void ServeInstance(HANDLE pipe);
    void ServeConnection(HANDLE pipe, size_t connection);
    // Waits for an overlapped operation started with `started` (the call's result); false on stop or failure.
    bool Finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD* done);
    bool WriteMessage(HANDLE pipe, const uint8_t* data, DWORD size);
    // Updates the state for a request and builds its reply; false for code 12 (no reply).
    bool Handle(const TunnelRequest& request, SSL_VPN_PIPE_REPLY* reply);
    void RefreshLocked();
    // Keeps the virtual adapter "kvsvnic" of the machine facts in step.
    void SetAdapterLocked(uint32_t status);
    ReplyFault TakeFaultLocked(uint16_t code);

    const Options options_;
    HANDLE stop_ = nullptr;
    std::vector<HANDLE> instances_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<TunnelRequest> requests_;
    std::deque<ReplyFault> faults_;
    std::map<uint16_t, std::deque<ReplyFault>> codeFaults_;
    std::vector<HANDLE> blockers_;
    _STATUS status_{};
    uint32_t adapter_ = kAdapterDown;
    uint32_t stepFirst_ = 0;
    uint32_t stepSecond_ = 0;
    uint32_t downDelayMs_ = 0;
    int64_t downAt_ = -1;  // clock tick at which a delayed disconnect takes effect
    uint32_t sequence_ = 0;
    size_t connections_ = 0;
};

}  // namespace peers
