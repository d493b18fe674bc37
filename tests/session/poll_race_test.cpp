// The status thread, the user's disconnect, the forced disconnect and the web-session thread against one
// engine at once: no lock-order deadlock, no double close of the connected marker, nothing used after
// it went. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/tessolink/tunnel/connected_marker.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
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
        // The flags are shared without locks, so a poll that read the tunnel up just before a disconnect
        // may still mark it connected; once the engine is gone, so is the marker.
        engine.reset();
        web.join();
        HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, tessolink::tunnel::kConnectedMarkerMutexName);
        EXPECT_EQ(marker, nullptr);
        if (marker != nullptr) CloseHandle(marker);
        if (other.m_hWebSessionEvent != nullptr) ResetEvent(other.m_hWebSessionEvent);
    }
}

}  // namespace
