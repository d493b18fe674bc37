// The status thread, the user's disconnect, the forced disconnect and the web-session thread against one
// engine at once: no lock-order deadlock, no double close of the connected marker, nothing used after
// it went. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/events.h"
#include "tests/session/poll/poll_fixture.h"

namespace {

using polltest::ClockDriver;
using polltest::PollTest;
using sessiontest::RecordingEngine;

TEST_F(PollTest, PollsDisconnectsAndTheWebSessionThreadRunTogether) {
    ClockDriver clock([this] { service.AdapterStatus(); });
    for (int round = 0; round < 3; ++round) {
        auto engine = std::make_unique<RecordingEngine>();
        Ready(*engine);
        TunnelUp(true);
        engine->m_bWebSessionActive = 1;
        RecordingEngine other;
        std::thread web([&] { CSslvpnBase::SSSLVPNWebSessionDisconnectThread(engine.get()); });
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) engine->RefreshConnection(2);
        });
        threads.emplace_back([&] { engine->OnDisconnect(); });
        threads.emplace_back([&] { engine->ForceDisconnect(1); });
        threads.emplace_back([&] { other.SetDisconnectEvent(); });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(engine->m_bConnected, 0);
        EXPECT_EQ(engine->m_hConnectedMutex, nullptr);
        engine.reset();
        web.join();
        if (other.m_hWebSessionEvent != nullptr) ResetEvent(other.m_hWebSessionEvent);
    }
}

}  // namespace
