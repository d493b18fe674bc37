/*
 * Tests whether a TCP connection comes up, without blocking in connect. TcpConnectProbe resolves
 * the host to an IPv6 address and hands it to ProbeConnect, which starts the connection and calls
 * PollOnce until it gives a verdict or the polls run out. No data is sent, and ProbeSocket closes
 * the socket on each return.
 */
#include "common/tessolink/runtime/connect_probe.h"

#include <algorithm>
#include <climits>

#include "common/tessolink/runtime/net_address.h"
#include "platform/win32/waits.h"

namespace tessolink::net {
namespace {

constexpr int kPollsPerSecond = 10;
constexpr DWORD kPollSleepMs = 100;
constexpr long kSelectMicroseconds = 100;

// Closes the socket on every road out of the probe.
class ProbeSocket {
public:
    explicit ProbeSocket(int family) : s_(socket(family, SOCK_STREAM, IPPROTO_TCP)) {}
    ~ProbeSocket() {
        if (s_ != INVALID_SOCKET) {
            closesocket(s_);
        }
    }
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;
    SOCKET Get() const { return s_; }

private:
    SOCKET s_;
};

// Writable or failed: 1 connected, 0 failed, -1 still pending.
int PollOnce(SOCKET s) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{0, kSelectMicroseconds};
    // On a timeout select clears both sets, so neither test below holds and the result is -1.
    const int ready = select(s + 1, nullptr, &writable, &failed, &wait);
    if (ready < 0) {
        return 0;
    }
    if (FD_ISSET(s, &writable)) {
        int error = 0;
        socklen_t size = sizeof(error);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return 0;
        }
        return 1;
    }
    if (FD_ISSET(s, &failed)) {
        return 0;
    }
    return -1;
}

}  // namespace

int ProbeConnect(int family, const sockaddr* address, socklen_t length, int seconds) {
    ProbeSocket probe(family);
    const SOCKET s = probe.Get();
    // FD_SET with a descriptor of FD_SETSIZE or more would write past the end of the set in
    // PollOnce.
    if (s == INVALID_SOCKET || s >= FD_SETSIZE) {
        return 0;
    }
    ULONG nonBlocking = 1;
    if (ioctlsocket(s, WINSOCK_FIONBIO, &nonBlocking) != 0) {
        return 0;
    }
    // A connection may complete at once even on a non-blocking socket; then no polling is needed.
    if (connect(s, address, length) == 0) {
        shutdown(s, SD_BOTH);
        return 1;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        return 0;
    }
    // 0 or negative seconds count as 1, giving 10 polls; 3 seconds give 30. The upper limit keeps
    // the multiplication by 10 within int.
    for (int polls = std::clamp(seconds, 1, INT_MAX / kPollsPerSecond) * kPollsPerSecond; polls > 0; --polls) {
        const int state = PollOnce(s);
        if (state == 1) {
            shutdown(s, SD_BOTH);
            return 1;
        }
        if (state == 0) {
            return 0;
        }
        Sleep(kPollSleepMs);
    }
    return 0;
}

}  // namespace tessolink::net

int TcpConnectProbe(const char* host, unsigned port, int timeoutSeconds) {
    HostAddress address;
    // Stops before any socket is opened when parsing fails or no IPv6 address was found.
    if (ParseHostAddress(&address, host, port, 1) != 0 || address.hasIPv6 == 0) {
        return 0;
    }
    return tessolink::net::ProbeConnect(AF_INET6, reinterpret_cast<const sockaddr*>(&address.ipv6),
                                        sizeof(address.ipv6), timeoutSeconds);
}
