// The web-session disconnect across engines: every engine of every process opens the same global event,
// so two engines in one process see each other's signals as foreign ones. The timing rules run on the
// manual clock, moved in 100 ms steps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/events.h"
#include "platform/win32/waits.h"
#include "tests/session/poll/poll_fixture.h"
#include "tests/session/poll/web_session_thread.h"

namespace {

using polltest::Eventually;
using polltest::PollTest;
using polltest::Signalled;
using polltest::WebSessionThread;
using sessiontest::RecordingEngine;

// Moves the clock in 100 ms steps until the event is reset; the clock time that took, or 0 after a minute.
DWORD MsUntilReset(HANDLE event) {
    const DWORD start = GetTickCount();
    while (Signalled(event)) {
        if (GetTickCount() - start > 60000) return 0;
        standin::clock::Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return GetTickCount() - start;
}

TEST_F(PollTest, AForeignSignalEndsAnActiveSessionAtOnce) {
    RecordingEngine signaller;
    auto active = std::make_unique<RecordingEngine>();
    Ready(*active);
    active->SetSAMLFormData(u"Bearer t0ken");
    TunnelUp(true);
    ASSERT_EQ(active->RefreshConnection(2), 1);
    active->m_bWebSessionActive = 1;
    active->m_nHostCheckInterval = 30;  // as a login's policy sets it
    {
        WebSessionThread thread(*active);
        signaller.SetDisconnectEvent();
        EXPECT_EQ(signaller.m_bOwnSignal, 1);
        ASSERT_TRUE(Eventually([&] { return active->m_bWebSessionActive == 0; }));
        ASSERT_TRUE(Eventually([&] { return !Signalled(signaller.m_hWebSessionEvent); }))
            << "a process that ended its session resets the event at once";
        ASSERT_TRUE(Eventually([&] { return active->m_pSslvpnAgent == nullptr; }));
        EXPECT_TRUE(active->m_strSAMLFormData.empty()) << "the session ended on purpose: the token goes";
        EXPECT_EQ(active->m_bConnected, 0);
        EXPECT_EQ(active->m_nHostCheckInterval, 0) << "the periodic host check is stopped";
        EXPECT_EQ(RequestsWith(kSslvpnDisconnect).size(), 1u) << "the agent's end disconnects, no adapter wait";
        active.reset();  // the engine goes while its thread runs: the thread leaves first
        thread.Join();
    }
}

TEST_F(PollTest, TheSignallerResetsItsOwnSignalAfterTwoSeconds) {
    RecordingEngine signaller;
    WebSessionThread thread(signaller);
    signaller.SetDisconnectEvent();
    const DWORD waited = MsUntilReset(signaller.m_hWebSessionEvent);
    EXPECT_GT(waited, 2000u);
    EXPECT_LT(waited, 10000u);
    EXPECT_EQ(signaller.m_bOwnSignal, 0);
}

TEST_F(PollTest, AnEngineWithoutASessionResetsAForeignSignalAfterTenSeconds) {
    RecordingEngine idle;
    WebSessionThread thread(idle);
    HANDLE other = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kWebSessionEventName);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(SetEvent(other));
    ASSERT_TRUE(Eventually([&] { return idle.m_bForeignSignalSeen == 1; }));
    const DWORD waited = MsUntilReset(other);
    EXPECT_GT(waited, 10000u);
    EXPECT_EQ(idle.m_bForeignSignalSeen, 0);
    EXPECT_EQ(idle.m_bNoAutoReconnect, 0) << "nothing to end";
    CloseHandle(other);
}

// A signal that another process reset first is over for this engine too: the next signal gets its own
// full grace time instead of being dated from the old one.
TEST_F(PollTest, ASignalResetElsewhereLeavesNoMarkForTheNextOne) {
    for (const bool ownFirst : {true, false}) {
        SCOPED_TRACE(ownFirst ? "own signal first" : "foreign signal first");
        RecordingEngine engine;
        WebSessionThread thread(engine);
        HANDLE other = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kWebSessionEventName);
        ASSERT_NE(other, nullptr);
        if (ownFirst) {
            engine.SetDisconnectEvent();
        } else {
            ASSERT_TRUE(SetEvent(other));
            ASSERT_TRUE(Eventually([&] { return engine.m_bForeignSignalSeen == 1; }));
        }
        ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1)) << "the thread has seen the signal and pauses";
        ASSERT_TRUE(ResetEvent(other));  // another process ended its session and reset the event
        ASSERT_TRUE(Eventually([&] {
            standin::clock::Advance(100);  // past the thread's pause to its next look
            return engine.m_bOwnSignal == 0 && engine.m_bForeignSignalSeen == 0;
        }));
        standin::clock::Advance(30000);
        ASSERT_TRUE(SetEvent(other));
        const DWORD waited = MsUntilReset(other);
        EXPECT_GT(waited, 10000u);
        CloseHandle(other);
    }
}

TEST_F(PollTest, TheThreadEndsWithTheEngineAndWaitsWithoutSpinning) {
    auto engine = std::make_unique<RecordingEngine>();
    HANDLE other = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kWebSessionEventName);
    ASSERT_NE(other, nullptr);
    {
        WebSessionThread thread(*engine);
        ASSERT_TRUE(Eventually([&] { return WaitForSingleObject(engine->m_hWebSessionThreadIdle, 0) != WAIT_OBJECT_0; }));
        ASSERT_TRUE(SetEvent(other));
        ASSERT_TRUE(Eventually([&] { return engine->m_bForeignSignalSeen == 1; }));
        // While the event stays set the thread pauses on the clock between looks: it holds a deadline.
        EXPECT_TRUE(standin::clock::WaitForPendingDeadlines(1));
        engine.reset();
        thread.Join();
    }
    CloseHandle(other);
}

}  // namespace
