// Log calls from many threads while the logger loads and reloads: one load, one live handle, no lost
// suite lines.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/vpn_state_log.h"
#include "platform/suite/utilsdll/test_control.h"
#include "tests/log_bridge/log_bridge_fixture.h"

namespace {

TEST(LogBridgeRaces, ConcurrentFirstCallsLoadOnceAndReloadsRaceWithReaders) {
    // New handles get severity 7 as well, so a reload in the middle of the run cannot filter out
    // an error line.
    standin::utilsdll::SetNewHandleSeverity(7);
    bridgetest::InstallCountingAccess();
    bridgetest::OpenTrace(0x1FF);
    constexpr int kThreads = 8;
    constexpr int kLines = 50;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The threads wait for the flag, so that their first log calls, and with them the load,
        // collide.
        threads.emplace_back([&go, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kLines; ++i) {
                SslvpnLog(kSslvpnLogError, "thread %d line %d", t, i);
                LogVpnStateEvent(kSslvpnLogError, 0, 0, kVpnStateEventId);
            }
        });
    }
    // A ninth thread swaps the severity under the writers; each reload makes a fresh handle and
    // must release it.
    threads.emplace_back([&go] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            EXPECT_NE(DoReloadApplicationLogLevel(), -1);
            (void)GetSuiteLogSeverity();
        }
    });
    go.store(true);
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(bridgetest::LoadAttempts(), 1);
    EXPECT_EQ(standin::utilsdll::LiveLoggerHandles(), 1u);
    // 8 threads with 50 lines each make 400 in both sinks. The state events are called just as
    // often, so these totals also show that an event with two zero values adds no line.
    EXPECT_EQ(standin::utilsdll::LoggedLines().size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(bridgetest::TraceLines().size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
