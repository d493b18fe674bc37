// The status poll: the traffic arithmetic and the tick intervals as tables, then the poll against the
// tunnel service's double: the tunnel coming up, counting, dropping, and the automatic reconnect.
#include <gtest/gtest.h>

#include "common/tessolink/session/tick_interval.h"
#include "common/tessolink/session/traffic_counter.h"
#include "common/tessolink/tunnel/connected_marker.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "tests/session/poll/poll_fixture.h"

namespace {

using polltest::PollTest;
using sessiontest::RecordingEngine;
using tessolink::session::MoreThanSince;
using tessolink::session::TrafficSince;

bool MarkerPresent() {
    HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, tessolink::tunnel::kConnectedMarkerMutexName);
    if (marker == nullptr) return false;
    CloseHandle(marker);
    return true;
}

TEST(TrafficCounter, CountsWhatTheServiceCountedAcrossTheWrap) {
    struct Case {
        DWORD last, current;
        ULONGLONG added;
    };
    const Case cases[] = {
        {0, 0, 0},
        {100, 250, 150},
        {4294967000u, 200, 496},                  // wrapped
        {5000, 0, 0},                             // restarted: nothing
        {5000, 4999, 0xFFFFFFFFull},              // one short of a full turn
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {0xFFFFFFFFu, 1, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(TrafficSince(c.last, c.current), c.added) << c.last << " -> " << c.current;
}

TEST(TickInterval, IsMeasuredAcrossTheTickWrap) {
    struct Case {
        DWORD since, elapsed, wait;
        bool more;
    };
    const Case cases[] = {
        {1000, 5000, 5000, false}, {1000, 5001, 5000, true},
        {0xFFFFF000u, 5000, 5000, false}, {0xFFFFF000u, 5001, 5000, true},  // the tick wraps in between
        {0xFFFFFFFFu, 15001, 15000, true}, {0xFFFFFFFFu, 1, 15000, false},
        {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const DWORD now = c.since + c.elapsed;
        EXPECT_EQ(MoreThanSince(now, c.since, c.wait), c.more) << c.since << " + " << c.elapsed;
    }
}

TEST_F(PollTest, WithoutAReadyAgentNothingIsAsked) {
    RecordingEngine engine;
    EXPECT_EQ(engine.RefreshConnection(2), 0);
    engine.m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
    EXPECT_EQ(engine.RefreshConnection(2), 0) << "the agent is not initialised";
    EXPECT_EQ(engine.UpdateKesvaSslvpnStatus(), 0);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(PollTest, APollSequenceSeesTheTunnelUpCountsAndSeesItDrop) {
    RecordingEngine engine;
    Ready(engine);
    engine.SetSAMLFormData(u"Bearer t0ken");
    TunnelUp(true);
    service.SetCounters(4294967000u, 10);

    ASSERT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_bConnected, 1);
    EXPECT_EQ(engine.GetConnectionTime(), 0) << "the first poll that sees it up only notes it";
    EXPECT_NE(engine.m_hHostCheckWakeEvent, nullptr) << "the periodic host check is started";
    EXPECT_TRUE(MarkerPresent());
    // A start from now on would make the thread for this interval.
    engine.m_nHostCheckInterval = 30;

    service.SetCounters(200, 30);  // the first counter wrapped
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.GetConnectionTime(), 2);
    ULONGLONG first = 0, second = 0;
    engine.GetTraffic(first, second);
    EXPECT_EQ(first, 4294967000ull + 496);
    EXPECT_EQ(second, 30u);

    engine.m_bPinDlgVisible = 1;
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.GetConnectionTime(), 2) << "no time counts while a prompt is up";
    engine.m_bPinDlgVisible = 0;
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.GetConnectionTime(), 4);
    EXPECT_TRUE(MarkerPresent());
    EXPECT_EQ(engine.m_hHostCheckThread, nullptr) << "only the first sight starts the host check";

    standin::clock::Advance(700);
    TunnelUp(false);
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_bConnected, 0);
    EXPECT_FALSE(MarkerPresent());
    EXPECT_EQ(engine.m_nHostCheckInterval, 0) << "the periodic host check is stopped";
    EXPECT_EQ(engine.GetConnectionTime(), 0);
    engine.GetTraffic(first, second);
    EXPECT_EQ(first + second, 0u) << "a tunnel reported down counts nothing";
    EXPECT_EQ(engine.m_dwReconnectTick, GetTickCount());
    EXPECT_EQ(engine.m_strSAMLFormData, u"Bearer t0ken") << "a drop keeps the token for the reconnect";
    EXPECT_EQ(engine.RefreshConnection(2), 0) << "down, no keep-alive: nothing more to do";
}

TEST_F(PollTest, AFailedReadZeroesTheRecord) {
    RecordingEngine engine;
    Ready(engine);
    TunnelUp(true);
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    service.FailNext(peers::ReplyFault::Break, 2);
    EXPECT_EQ(engine.RefreshConnection(2), 0);
    EXPECT_EQ(engine.m_vpnStatus.bConnectionUp, 0u);
    EXPECT_EQ(engine.m_bConnected, 1) << "a failed read is not a drop";
}

TEST_F(PollTest, TheUpDownPromptMatrix) {
    struct Case {
        int connected, up, prompt, keepAlive, noAuto;
        int result, connectedAfter;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0, 1, 1}, {1, 1, 1, 0, 0, 1, 1},  // up: noted or counted
        {1, 0, 0, 0, 0, 1, 0}, {1, 0, 1, 1, 0, 1, 0},  // a drop
        {0, 0, 1, 1, 0, 1, 0},                          // down with a prompt up: wait for it
        {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0},  // no reconnect may come
        {0, 0, 0, 1, 0, 1, 0},                          // a reconnect may come
    };
    for (const Case& c : cases) {
        RecordingEngine engine;
        Ready(engine);
        TunnelUp(c.up != 0);
        engine.m_bConnected = c.connected;
        engine.m_bProxyDlgVisible = c.prompt;
        engine.m_bKeepConnectionAlive = c.keepAlive;
        engine.m_bNoAutoReconnect = c.noAuto;
        EXPECT_EQ(engine.RefreshConnection(2), c.result) << c.connected << c.up << c.prompt << c.keepAlive << c.noAuto;
        EXPECT_EQ(engine.m_bConnected, c.connectedAfter);
        engine.m_bProxyDlgVisible = 0;
    }
}

TEST_F(PollTest, ADropWithReauthFreeReconnectKeepsTheSessionsObjects) {
    RecordingEngine engine;
    Ready(engine);
    engine.SetConnectionWithoutReauth(1);
    TunnelUp(true);
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    engine.m_nHostCheckInterval = 30;
    TunnelUp(false);
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_bConnected, 0);
    EXPECT_TRUE(MarkerPresent());
    EXPECT_EQ(engine.m_nHostCheckInterval, 30) << "the periodic host check goes on";
}

// The reconnect comes on the first poll more than 5 s after the drop, the next ones more than 15 s
// after the previous attempt; also when the tick wraps in between.
class ReconnectTiming : public PollTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ReconnectTiming, FiveSecondsFirstThenFifteen) {
    // Puts the tick GetParam() ms before its wrap (0: wherever it is).
    if (GetParam() != 0) {
        const DWORD toWrap = static_cast<DWORD>(0u - GetTickCount());
        if (toWrap > GetParam()) standin::clock::Advance(toWrap - GetParam());
    }
    RecordingEngine engine;
    Ready(engine);
    TunnelUp(true);
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    TunnelUp(false);
    ASSERT_EQ(engine.RefreshConnection(2), 1);  // the drop stamps the tick
    engine.m_bKeepConnectionAlive = 1;
    ASSERT_EQ(engine.m_bNoAutoReconnect, 0);

    standin::clock::Advance(5000);
    EXPECT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_nReconnectTries, 0) << "5 s is not more than 5 s";
    standin::clock::Advance(1);
    EXPECT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_nReconnectTries, 1);
    EXPECT_EQ(engine.m_bAutoReconnecting, 0);
    EXPECT_EQ(engine.m_dwReconnectTick, GetTickCount());
    EXPECT_EQ(engine.StatusCodes().back(), kConnectingFailed) << "the attempt ran and failed";
    // It failed on the gateway address, which forbids further tries.
    EXPECT_EQ(engine.m_bNoAutoReconnect, 1);
    standin::clock::Advance(20000);
    EXPECT_EQ(engine.RefreshConnection(2), 0);
    EXPECT_EQ(engine.m_nReconnectTries, 1);
    // A failure that leaves the reconnect allowed: the next try comes more than 15 s after this one.
    engine.m_bNoAutoReconnect = 0;
    engine.m_dwReconnectTick = GetTickCount();

    standin::clock::Advance(15000);
    EXPECT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_nReconnectTries, 1);
    standin::clock::Advance(1);
    EXPECT_EQ(engine.RefreshConnection(2), 1);
    EXPECT_EQ(engine.m_nReconnectTries, 2);
}

INSTANTIATE_TEST_SUITE_P(Ticks, ReconnectTiming, ::testing::Values(0u, 3000u, 12000u));

}  // namespace
