// TCP connect probes: does a host answer on a port within a few seconds?
//
// A probe connects a non-blocking socket and polls it max(seconds, 1) × 10 times: a select of 100 µs for
// writable or error, then a 100 ms sleep on the stand-in clock. A socket that becomes writable is judged by
// SO_ERROR, since a refused connect is writable too on this platform. Nothing is logged.
#pragma once

#include "platform/win32/winsock.h"

// IPv6: 1 when a TCP connection to the host's IPv6 address comes up in time, else 0. A host with IPv4
// addresses only gives 0 at once.
int TcpConnectProbe(const char* host, unsigned port, int timeoutSeconds);

namespace tessolink::net {

// The shared poll loop: connects a new socket of `family` to `address` and waits as described above.
int ProbeConnect(int family, const sockaddr* address, socklen_t length, int seconds);

}  // namespace tessolink::net
