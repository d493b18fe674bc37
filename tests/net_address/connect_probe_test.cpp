/*
 * Checks the TCP connect probes against loopback ports that listen, refuse or leave a connect
 * pending. TcpConnectProbe takes host text and is expected to give 1 for a listening IPv6 port and
 * 0 otherwise, while ProbeConnect gets a ready IPv4 address so that its waiting can be measured.
 * The clock mode is chosen before the probe runs, because it decides whether a sleep blocks or
 * moves time on.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "common/tessolink/runtime/connect_probe.h"
#include "loopback_listener.h"
#include "platform/win32/clock.h"

namespace {

using probetest::LoopbackPort;
namespace clk = standin::clock;

TEST(TcpConnectProbe, ListeningIpv6LoopbackPortAnswers) {
    if (!probetest::Ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "::1 cannot be bound here";
    }
    LoopbackPort port(AF_INET6, LoopbackPort::Kind::Listening);
    ASSERT_TRUE(port.Ok());
    EXPECT_EQ(TcpConnectProbe("[::1]", port.Port(), 3), 1);
    EXPECT_EQ(TcpConnectProbe("::1", port.Port(), 3), 0);  // bare literal: "1" is read as the port
}

TEST(TcpConnectProbe, RefusedIpv6PortGivesZeroAtOnce) {
    if (!probetest::Ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "::1 cannot be bound here";
    }
    clk::SetMode(clk::Mode::Manual);  // a poll that slept would hang here
    LoopbackPort port(AF_INET6, LoopbackPort::Kind::Refused);
    ASSERT_TRUE(port.Ok());
    EXPECT_EQ(TcpConnectProbe("[::1]", port.Port(), 3), 0);
}

TEST(TcpConnectProbe, HostWithoutIpv6AddressGivesZeroAtOnce) {
    clk::SetMode(clk::Mode::Manual);
    LoopbackPort port(AF_INET, LoopbackPort::Kind::Listening);
    ASSERT_TRUE(port.Ok());
    EXPECT_EQ(TcpConnectProbe("127.0.0.1", port.Port(), 3), 0);
    EXPECT_EQ(TcpConnectProbe("no-such-host.invalid", port.Port(), 3), 0);
    EXPECT_EQ(TcpConnectProbe(nullptr, port.Port(), 3), 0);
}

// A pending connect is polled max(seconds, 1) × 10 times with 100 ms sleeps on the stand-in clock.
TEST(ProbeConnect, PendingConnectWaitsItsRoundsOnTheClock) {
    clk::SetMode(clk::Mode::AutoAdvance);
    LoopbackPort port(AF_INET, LoopbackPort::Kind::Pending);
    ASSERT_TRUE(port.Ok());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port.Port()));
    // Both 0 and -5 are raised to one second, so they take 10 rounds or 1000 ms; 2 takes 20 rounds
    // or 2000 ms.
    for (int seconds : {0, -5, 2}) {
        const int64_t start = clk::Now();
        EXPECT_EQ(tessolink::net::ProbeConnect(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address, seconds), 0);
        const int64_t elapsedMs = (clk::Now() - start) / clk::kTicksPerMs;
        const int64_t expectedMs = (seconds < 1 ? 1 : seconds) * 1000;
        EXPECT_GE(elapsedMs, expectedMs) << seconds;
        // The 500 ms of slack allow a few extra sleeps but would still expose a wait that is a
        // whole second too long.
        EXPECT_LT(elapsedMs, expectedMs + 500) << seconds;
    }
}

}  // namespace
