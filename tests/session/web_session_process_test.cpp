// The web-session event and the connected marker between the engines of two processes. The other
// process's engine (tests/peers/engine) runs on a manual clock of its own, moved by this test, while this
// process's clock stands still: each reset shows whose rule made it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/tessolink/tunnel/connected_marker.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/session/poll/poll_fixture.h"
#include "tests/session/poll/web_session_thread.h"

namespace {

using polltest::Eventually;
using polltest::PollTest;
using polltest::Signalled;
using sessiontest::RecordingEngine;

// What the other process's engine reports of itself.
struct PeerState {
    int connected = -1, active = -1, agent = -1, ownSignal = -1, foreignSignal = -1;
};

// The engine of another process, driven over its input and output.
class OtherProcessEngine {
public:
    OtherProcessEngine() : process_(ENGINE_PEER_PROGRAM, {}, {}) { ready_ = process_.ReadLine() == "ready"; }
    bool Ready() const { return ready_; }
    std::string Command(const std::string& line) {
        process_.WriteLine(line);
        return process_.ReadLine();
    }
    PeerState State() {
        std::istringstream words(Command("state"));
        std::string word;
        PeerState state;
        words >> word >> state.connected >> state.active >> state.agent >> state.ownSignal >> state.foreignSignal;
        return state;
    }

private:
    pipepeer::PeerProcess process_;
    bool ready_ = false;
};

enum class Marker { Absent, HeldElsewhere, Free };

// The connected marker as any process of the machine sees it, without keeping it.
Marker ObserveMarker() {
    HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, tessolink::tunnel::kConnectedMarkerMutexName);
    if (marker == nullptr) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        return Marker::Absent;
    }
    const DWORD waited = WaitForSingleObject(marker, 0);
    if (waited != WAIT_TIMEOUT) ReleaseMutex(marker);
    CloseHandle(marker);
    return waited == WAIT_TIMEOUT ? Marker::HeldElsewhere : Marker::Free;
}

TEST_F(PollTest, ASignalEndsTheActiveSessionOfAnotherProcessAtOnceAndItsMarkerGoes) {
    OtherProcessEngine other;
    ASSERT_TRUE(other.Ready());
    TunnelUp(true);
    ASSERT_EQ(other.Command("connect"), "ok 1");
    ASSERT_EQ(other.Command("active 1"), "ok");
    EXPECT_EQ(ObserveMarker(), Marker::HeldElsewhere) << "the tunnel is up in the other process";

    RecordingEngine signaller;
    signaller.SetDisconnectEvent();
    // Neither clock moves: only the rule for an active session can reset the event.
    ASSERT_TRUE(Eventually([&] { return !Signalled(signaller.m_hWebSessionEvent); }))
        << "the process that ended its session resets the event at once";
    const PeerState state = other.State();
    EXPECT_EQ(state.connected, 0);
    EXPECT_EQ(state.active, 0);
    EXPECT_EQ(state.agent, 0);
    EXPECT_EQ(ObserveMarker(), Marker::Absent);
    EXPECT_EQ(RequestsWith(kSslvpnDisconnect).size(), 1u) << "the other process's agent ends the tunnel";
    EXPECT_EQ(signaller.m_bOwnSignal, 1) << "the signaller's own reset waits for its clock";
}

struct ResetCase {
    const char* name;
    bool otherProcessSignals;  // else this process does, and the other process sees a foreign signal
    DWORD afterMoreThanMs;     // on the other process's clock
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class WebSessionReset : public PollTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(WebSessionReset, FollowsTheClockOfTheProcessWhoseRuleItIs) {
    const ResetCase& c = GetParam();
    OtherProcessEngine other;
    ASSERT_TRUE(other.Ready());
    RecordingEngine here;
    polltest::WebSessionThread thread(here);
    if (c.otherProcessSignals) {
        ASSERT_EQ(other.Command("signal"), "ok");
        ASSERT_TRUE(Eventually([&] { return here.m_bForeignSignalSeen == 1; })) << "this process saw it too";
    } else {
        here.SetDisconnectEvent();
        ASSERT_TRUE(Eventually([&] { return other.State().foreignSignal == 1; })) << "the other process saw it";
    }
    DWORD moved = 0;
    while (Signalled(here.m_hWebSessionEvent) && moved <= 60000) {
        ASSERT_EQ(other.Command("advance 100"), "ok");
        moved += 100;
    }
    EXPECT_GT(moved, c.afterMoreThanMs);
    EXPECT_LE(moved, c.afterMoreThanMs + 1000);
}

INSTANTIATE_TEST_SUITE_P(Rules, WebSessionReset,
                         ::testing::Values(ResetCase{"OwnSignal", true, 2000}, ResetCase{"ForeignSignal", false, 10000}),
                         [](const ::testing::TestParamInfo<ResetCase>& param) { return std::string(param.param.name); });

}  // namespace
