// The status thread on the manual clock: a tunnel refresh every 2 seconds against the tunnel service's
// double, one thread however often it is launched, joined before the engine goes, and ended, not
// spinning, when its wait fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/trusted_tunnel_service.h"
#include "tests/tray/tray_engine_fixture.h"

namespace traytest {
namespace {

class StatusThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);
        sessiontest::TrustTheTestUsersTunnelService();
        ASSERT_EQ(service_.Start(), ERROR_SUCCESS);
    }

    // As the connect driver leaves the engine once the tunnel service took the connection.
    static void Ready(TestTrayEngine& engine) {
        engine.m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
        ASSERT_EQ(engine.m_pSslvpnAgent->Initialize(), 1);
        engine.m_bKesvaSslvpnInitOk = 1;
    }

    size_t StatusReads() {
        size_t reads = 0;
        for (const auto& request : service_.Requests()) {
            if (request.decoded.code == kSslvpnGetStatus) ++reads;
        }
        return reads;
    }

    // One tick of the timer: the thread's refresh reads the status once more.
    void Tick(size_t readsAfter) {
        // The timer is armed once the thread waits on it; after that its due times are fixed on the clock.
        ASSERT_TRUE(standin::clock::WaitForPendingDeadlineFrom(standin::clock::DeadlineAfterMs(2000)));
        const size_t requests = service_.Requests().size();
        standin::clock::Advance(2000);
        ASSERT_TRUE(service_.WaitForRequests(requests + 1));
        EXPECT_EQ(StatusReads(), readsAfter);
    }

    peers::TunnelServiceDouble service_;
};

TEST_F(StatusThreadTest, LaunchedTwiceItRefreshesOnceEveryTwoSeconds) {
    TestTrayEngine engine;
    Ready(engine);
    testing::internal::CaptureStdout();
    engine.LaunchUpdateStatusThread();
    const size_t before = StatusReads();
    Tick(before + 1);
    engine.LaunchUpdateStatusThread();
    Tick(before + 2);
    Tick(before + 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Waiting for 2 seconds...\nWaiting for 2 seconds...\n");
}

TEST_F(StatusThreadTest, TheEngineGoesOnlyAfterItsThreadEnded) {
    auto engine = std::make_unique<TestTrayEngine>();
    Ready(*engine);
    engine->LaunchUpdateStatusThread();
    const size_t before = StatusReads();
    Tick(before + 1);
    engine.reset();
    standin::clock::Advance(4000);
    EXPECT_EQ(StatusReads(), before + 1) << "no refresh after the engine went";
    EXPECT_EQ(PromptBridgeTest::TraceText().find("the wait failed"), std::string::npos);
}

TEST(StatusThreadWait, AFailedWaitEndsTheThreadWithALine) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    TestTrayEngine engine;
    HANDLE stop = engine.m_hStopUpdateStatusEvent;
    engine.m_hStopUpdateStatusEvent = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ffff0));  // no such handle
    engine.LaunchUpdateStatusThread();
    ASSERT_NE(engine.m_hUpdateStatusThread, nullptr);
    ASSERT_EQ(WaitForSingleObject(engine.m_hUpdateStatusThread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(engine.m_hUpdateStatusThread, &exitCode));
    EXPECT_EQ(exitCode, 3u);
    engine.m_hStopUpdateStatusEvent = stop;
    EXPECT_NE(PromptBridgeTest::TraceText().find("the wait failed"), std::string::npos);
}

}  // namespace
}  // namespace traytest
