/*
 * Probes real loopback ports in three states: listening gives 1, refused and pending give 0. The
 * clock mode chosen before a probe decides whether waiting is possible, which separates an
 * immediate failure from one that ran into the timeout.
 */
#include <gtest/gtest.h>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "loopback_listener.h"
#include "platform/win32/clock.h"

namespace {

using probetest::LoopbackPort;
namespace clk = standin::clock;

TEST(ProbeTcpConnect, ListeningPortAnswers) {
    LoopbackPort port(AF_INET, LoopbackPort::Kind::Listening);
    ASSERT_TRUE(port.Ok());
    EXPECT_EQ(ProbeTcpConnect("127.0.0.1", static_cast<int>(port.Port()), 3), 1);
    // The same port by name, so that name resolution is covered as well.
    EXPECT_EQ(ProbeTcpConnect("localhost", static_cast<int>(port.Port()), 3), 1);
}

TEST(ProbeTcpConnect, RefusedAndUnresolvableGiveZeroAtOnce) {
    clk::SetMode(clk::Mode::Manual);  // any poll sleep would hang: these must not wait
    LoopbackPort port(AF_INET, LoopbackPort::Kind::Refused);
    ASSERT_TRUE(port.Ok());
    EXPECT_EQ(ProbeTcpConnect("127.0.0.1", static_cast<int>(port.Port()), 3), 0);
    EXPECT_EQ(ProbeTcpConnect("no-such-host.invalid", 443, 3), 0);
    EXPECT_EQ(ProbeTcpConnect(nullptr, 443, 3), 0);
    // 70000 does not fit a 16-bit port. Cut to 16 bits it would become 4464 and probe some other
    // port.
    EXPECT_EQ(ProbeTcpConnect("127.0.0.1", 70000, 3), 0);
}

TEST(ProbeTcpConnect, PendingConnectWaitsOneSecondForZeroSeconds) {
    clk::SetMode(clk::Mode::AutoAdvance);
    LoopbackPort port(AF_INET, LoopbackPort::Kind::Pending);
    ASSERT_TRUE(port.Ok());
    const int64_t start = clk::Now();
    EXPECT_EQ(ProbeTcpConnect("127.0.0.1", static_cast<int>(port.Port()), 0), 0);
    // Measured on the simulated clock. A timeout of 0 counts as one second, and the upper bound
    // leaves less than half a second for polling.
    const int64_t elapsedMs = (clk::Now() - start) / clk::kTicksPerMs;
    EXPECT_GE(elapsedMs, 1000);
    EXPECT_LT(elapsedMs, 1500);
}

}  // namespace
