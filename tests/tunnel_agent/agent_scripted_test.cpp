// The failure roads the real pipe seldom shows, reached through scripted platform calls in front of the
// real ones (the in-process double serves behind them).
#include <thread>

#include "common/tessolink/tunnel/sslvpn_pipe_calls.h"
#include "platform/win32/events.h"
#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

using tessolink::tunnel::PipeCalls;

// Each value stands for one failure, faked once: Take puts the script back to None when the
// matching call comes, so the agent's retry meets the real calls.
enum class Script {
    None,
    WriteEventFails,
    ReadEventFails,
    WriteRefused,         // neither done nor pending
    WriteNeverCompletes,  // pending, and the event never comes
    WriteResultFails,     // pending, the event comes, the result is a failure
    ReadNeverCompletes,   // pending, while the real reply waits unread on the connection
    ServerUnknown,
};

// Stands between the agent and PipeCalls. An override either fakes one outcome, with the last
// error that goes with it, or passes the call through. A faked pending operation is remembered by
// its OVERLAPPED address, so that cancelling it does not reach a pipe that never saw it.
class ScriptedCalls : public PipeCalls {
public:
    Script script = Script::None;
    int busyOpens = 0;

    // Counts down instead of using Take because several opens in a row must fail: with busyOpens
    // at 3, the fourth call is the first to reach the real pipe.
    HANDLE OpenPipe(const char* name) override {
        if (busyOpens > 0) {
            --busyOpens;
            SetLastError(ERROR_PIPE_BUSY);
            return INVALID_HANDLE_VALUE;
        }
        return PipeCalls::OpenPipe(name);
    }
    bool ServerAccount(HANDLE pipe, std::string* sid) override {
        if (Take(Script::ServerUnknown)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return PipeCalls::ServerAccount(pipe, sid);
    }
    // Write and read events come through this one call, so order tells them apart: an event asked
    // for after a Write is the read's. Clearing the flag makes the next exchange's first event
    // count as the write's again.
    HANDLE CreateIoEvent() override {
        const bool forRead = afterWrite_;
        afterWrite_ = false;
        if ((!forRead && Take(Script::WriteEventFails)) || (forRead && Take(Script::ReadEventFails))) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return PipeCalls::CreateIoEvent();
    }
    BOOL Write(HANDLE pipe, const void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
        afterWrite_ = true;  // the next event is the read's
        if (Take(Script::WriteRefused)) {
            SetLastError(ERROR_NO_DATA);
            return FALSE;
        }
        // The event stays unset, so the agent's wait can end only by timeout, once the test moves
        // the clock.
        if (Take(Script::WriteNeverCompletes)) {
            pendingFake_ = overlapped;
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        // Setting the event ends the wait at once, so the failure shows only when the agent asks
        // OverlappedResult, which failResult_ has armed.
        if (Take(Script::WriteResultFails)) {
            failResult_ = true;
            pendingFake_ = overlapped;
            SetEvent(overlapped->hEvent);
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        return PipeCalls::Write(pipe, data, size, done, overlapped);
    }
    BOOL Read(HANDLE pipe, void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
        if (Take(Script::ReadNeverCompletes)) {
            pendingFake_ = overlapped;
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        return PipeCalls::Read(pipe, data, size, done, overlapped);
    }
    BOOL OverlappedResult(HANDLE pipe, OVERLAPPED* overlapped, DWORD* done) override {
        // The address must match as well as the flag. Both are cleared so that the retry gets its
        // real result even if it uses the same OVERLAPPED address.
        if (failResult_ && overlapped == pendingFake_) {
            failResult_ = false;
            pendingFake_ = nullptr;
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        return PipeCalls::OverlappedResult(pipe, overlapped, done);
    }
    void CancelAndSettle(HANDLE pipe, OVERLAPPED* overlapped) override {
        // The address is forgotten here because a later real operation at the same address must
        // still be cancelled on the pipe.
        if (overlapped == pendingFake_) {
            pendingFake_ = nullptr;  // nothing real was started
            return;
        }
        PipeCalls::CancelAndSettle(pipe, overlapped);
    }

private:
    // A mismatch leaves the script armed, so it waits through the earlier steps of an exchange
    // until its own step comes.
    bool Take(Script wanted) {
        if (script != wanted) return false;
        script = Script::None;
        return true;
    }
    OVERLAPPED* pendingFake_ = nullptr;
    bool failResult_ = false;
    bool afterWrite_ = false;
};

class ScriptedAgentTest : public InProcessAgentTest {
protected:
    // Runs one status request with the script armed; the clock is moved past `advanceMs` once the agent
    // waits, when given.
    int RunScripted(Script script, uint32_t advanceMs = 0) {
        // Set before the thread starts, because the agent reads it on that thread without a lock.
        calls.script = script;
        int result = -1;
        std::thread request([&] { result = agent.GetSslvpnStatus(&status); });
        if (advanceMs != 0) {
            // The agent must already be waiting when the clock moves. A wait begun after the move
            // would count from the new time, never expire under the manual clock, and hang the
            // join below.
            EXPECT_TRUE(standin::clock::WaitForPendingDeadlines(1));
            standin::clock::Advance(advanceMs);
        }
        request.join();
        return result;
    }

    // Declared before the agent, which calls through it, so that it is built first and destroyed
    // last.
    ScriptedCalls calls;
    CSslvpnAgent agent{calls};
    _STATUS status{};
};

// The number in `line` is the error ScriptedCalls set, or 258 (WAIT_TIMEOUT) for the two waits.
struct RoadCase {
    const char* name;
    Script script;
    uint32_t advanceMs;
    const char* line;
};

TEST_F(ScriptedAgentTest, EveryFailedStepIsLoggedRetriedAndAnsweredByItsOwnReply) {
    ASSERT_EQ(agent.Initialize(), 1);
    const std::vector<RoadCase> cases = {
        {"write event", Script::WriteEventFails, 0, "[ERROR] Create Write Event failed. Error=8"},
        {"read event", Script::ReadEventFails, 0, "[ERROR] Create Read Event failed. Error=8"},
        {"write refused", Script::WriteRefused, 0, "[ERROR]SslvpnAgent: Pipe is broken for writing. Error=232"},
        {"write wait", Script::WriteNeverCompletes, 10001, "[ERROR] Wait for write event error. dwWait=258"},
        {"write result", Script::WriteResultFails, 0, "[ERROR]. GetOverlappedResult() faield. Error=109"},
        {"read wait", Script::ReadNeverCompletes, 20001, "[ERROR] Wait for read event error. dwWait=258"},
    };
    size_t restarts = 0;
    for (const RoadCase& c : cases) {
        // The result is 1 despite the failure because the script is spent by the time the agent
        // retries.
        ASSERT_EQ(RunScripted(c.script, c.advanceMs), 1) << c.name;
        EXPECT_EQ(TraceCount(c.line), 1u) << c.name;
        // The trace is never reset between cases, so the restart count is cumulative: 1 after the
        // first case, 6 after the last.
        EXPECT_EQ(TraceCount("DoSendSslvpnReq() failed. Need to restart Pipe."), ++restarts) << c.name;
        EXPECT_EQ(StatusSequence(status), service.LastOnNewestConnection().sequence) << c.name;
    }
    // The reply left unread on the dropped connection never reached a later request.
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(StatusSequence(status), service.LastOnNewestConnection().sequence);
}

// Each refused open logs error 231 (ERROR_PIPE_BUSY) and one waiting line, so three refusals give
// three of each before the single connect. The closing request also shows that a null status
// pointer is accepted.
TEST_F(ScriptedAgentTest, BusyAnyNumberOfTimesThenOpen) {
    calls.busyOpens = 3;
    ASSERT_EQ(agent.Initialize(), 1);
    EXPECT_EQ(TraceCount("CreateFile() failed.. LastError=231"), 3u);
    EXPECT_EQ(TraceCount("Server is busy. Waiting..."), 3u);
    EXPECT_EQ(TraceCount("Connected to SslvpnDaemon"), 1u);
    EXPECT_EQ(agent.GetSslvpnStatus(nullptr), 1);
}

// The account check fails with error 6 (ERROR_INVALID_HANDLE), so Initialize returns 0 and no
// request may have reached the service.
TEST_F(ScriptedAgentTest, UnknownServerIsRefused) {
    calls.script = Script::ServerUnknown;
    EXPECT_EQ(agent.Initialize(), 0);
    EXPECT_EQ(TraceCount("the user serving the tunnel pipe is unknown (error 6)"), 1u);
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace agenttest
