// Each failure the double can produce, the agent's one reopen and retry, and its log lines.
#include <cstring>
#include <thread>

#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"
#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

// TraceCount matches these as substrings of the agent's log, so they must keep the agent's wording
// letter for letter. The first is logged when an attempt fails and the pipe is reopened, the
// second when the repeated attempt fails as well.
constexpr char kRestart[] = "DoSendSslvpnReq() failed. Need to restart Pipe.";
constexpr char kStillFailed[] = "DoSendSslvpnReq() still failed after retry.";

struct FaultCase {
    const char* name;
    peers::ReplyFault fault;
    // A log line the failed exchange leaves (any of these).
    std::vector<const char*> lines;
};

TEST_F(InProcessAgentTest, EachBrokenReplyIsRetriedOnceOnAFreshConnection) {
    const std::vector<FaultCase> cases = {
        {"long", peers::ReplyFault::Long,
         {"[ERROR] SslvpnAgent: Pipe is broken for reading. Error=234",
          "[ERROR] GetOverlappedResult() for ReadFile() faield. Error=234"}},
        {"break", peers::ReplyFault::Break,
         {"[ERROR] SslvpnAgent: Pipe is broken for reading. Error=109",
          "[ERROR] GetOverlappedResult() for ReadFile() faield. Error=109"}},
        {"slow", peers::ReplyFault::Slow, {"[ERROR] Wait for read event error. dwWait=258, Error="}},
    };
    // One agent goes through all the cases, so each fault must leave it usable for the next. The
    // trace and the request list keep growing meanwhile, which is why the checks below use running
    // totals or the last entries.
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    ASSERT_TRUE(service.WaitForConnections(1));
    size_t restarts = 0;
    for (const FaultCase& c : cases) {
        // Taken before the fault, so that exactly one more connection afterwards proves a single
        // reopen: 1 becomes 2 for the first case, 2 becomes 3 for the next.
        const size_t connections = service.Connections();
        service.FailNext(c.fault);
        _STATUS status{};
        ASSERT_EQ(agent.GetSslvpnStatus(&status), 1) << c.name;
        ++restarts;
        const std::vector<peers::TunnelRequest> all = service.Requests();
        ASSERT_GE(all.size(), 2u);
        // The same request went twice; the answer taken is the retry's.
        EXPECT_EQ(all[all.size() - 2].decoded.code, kSslvpnGetStatus);
        // The newest connection is the one the retry opened, so an equal sequence number shows
        // that nothing of the broken reply reached the caller.
        EXPECT_EQ(StatusSequence(status), service.LastOnNewestConnection().sequence) << c.name;
        EXPECT_TRUE(service.WaitForConnections(connections + 1)) << c.name;
        EXPECT_EQ(service.Connections(), connections + 1) << c.name;
        EXPECT_EQ(TraceCount(kRestart), restarts) << c.name;
        // The two wordings for a case are alternatives, depending on where the read notices the
        // error, so their counts must add up to one. The error numbers 234, 109 and 258 differ, so
        // lines left by earlier cases are not counted again.
        size_t seen = 0;
        for (const char* line : c.lines) seen += TraceCount(line);
        EXPECT_EQ(seen, 1u) << c.name;
    }
    EXPECT_EQ(TraceCount(kStillFailed), 0u);
    // The next request is answered by its own reply, on the last connection.
    _STATUS status{};
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(StatusSequence(status), service.LastOnNewestConnection().sequence);
}

// A reply shorter than the record counts as a success: no restart is logged and the missing part
// reads as zero.
TEST_F(InProcessAgentTest, ShortReplyIsAcceptedWithAZeroTail) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    service.SetCounters(5, 6);
    service.FailNext(peers::ReplyFault::Short);
    _STATUS status;
    // The filler makes the zeros below meaningful. Had the agent left the tail alone, Rcode would
    // read 0x77777777 instead of 0.
    std::memset(&status, 0x77, sizeof status);
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(status.dwTrafficCounter1, 5u);  // within the first 100 bytes
    EXPECT_EQ(status.Rcode, 0u);
    EXPECT_EQ(status.szMessage[0], 0);
    EXPECT_EQ(TraceCount(kRestart), 0u);
}

TEST_F(InProcessAgentTest, TwoFailuresInARowFailTheRequestAndDropTheConnection) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    // Both attempts of one request use up a fault each, the first send and its retry. With a count
    // of 1 the retry would succeed, as in the cases above.
    service.FailNext(peers::ReplyFault::Break, 2);
    _STATUS status;
    // A recognisable pattern and a copy of it, so the comparison shows that a failed request
    // writes no part of the caller's record.
    std::memset(&status, 0x33, sizeof status);
    _STATUS before = status;
    EXPECT_EQ(agent.GetSslvpnStatus(&status), 0);
    EXPECT_EQ(std::memcmp(&status, &before, sizeof status), 0);  // untouched on failure
    EXPECT_EQ(TraceCount(kStillFailed), 1u);
    // Dropped: the next request reopens before it sends, and nothing is written to the dropped handle.
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(StatusSequence(status), service.LastOnNewestConnection().sequence);
    // Windows error 6 is an invalid handle, which a write to the dropped pipe would leave in the
    // log. The still-failed count staying at 1 shows that this request did not fail twice.
    EXPECT_EQ(TraceCount("Error=6"), 0u);
    EXPECT_EQ(TraceCount(kStillFailed), 1u);
}

TEST_F(InProcessAgentTest, BusyServiceIsWaitedForWithoutLimit) {
    ASSERT_TRUE(service.SetBusy(true));
    CSslvpnAgent agent;
    int initialized = -1;
    // Initialize blocks while the pipe is busy, so it runs on its own thread and this one moves
    // the clock. The result starts at -1 to tell a call that never returned from one that failed
    // with 0, and it is read only after the join.
    std::thread opener([&] { initialized = agent.Initialize(); });
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));  // in WaitNamedPipe
    // 15000 ms stays below the 20001 ms that end the wait in the next test, so the open is still
    // waiting when the service becomes free.
    standin::clock::Advance(15000);
    service.SetBusy(false);
    opener.join();
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(TraceCount("CSslvpnAgent::InitPipeHandle() "), 2u);  // the busy open and the connected line
    EXPECT_EQ(TraceCount("CreateFile() failed.. LastError=231"), 1u);
    EXPECT_EQ(TraceCount("Server is busy. Waiting..."), 1u);
    EXPECT_EQ(agent.GetSslvpnStatus(nullptr), 1);
}

TEST_F(InProcessAgentTest, BusyPastTheWaitFailsTheOpen) {
    ASSERT_TRUE(service.SetBusy(true));
    CSslvpnAgent agent;
    int initialized = -1;
    std::thread opener([&] { initialized = agent.Initialize(); });
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    // One step past the wait's limit. Nothing frees the pipe here, so the timeout, Windows error
    // 121, is what ends Initialize.
    standin::clock::Advance(20001);
    opener.join();
    EXPECT_EQ(initialized, 0);
    EXPECT_EQ(TraceCount("WaitNamedPipeA failed. LastError=121"), 1u);
    EXPECT_EQ(TraceCount("CSslvpnAgent::Initialize() "), 1u);
    service.SetBusy(false);
}

TEST_F(InProcessAgentTest, AbsentServiceFailsTheOpenWithFileNotFound) {
    // With no pipe to open, the error is 2, file not found, and not 231, busy. The agent therefore
    // fails at once, and the call can run on this thread without the clock being moved.
    service.Stop();
    CSslvpnAgent agent;
    EXPECT_EQ(agent.Initialize(), 0);
    EXPECT_EQ(TraceCount("Failed to connect to SslvpnDaemon, LastError=2"), 1u);
    EXPECT_EQ(TraceCount("InitPipeHandle() failed."), 1u);
}

TEST_F(InProcessAgentTest, ClosedAgentRefusesButItsRetryLeavesThePipeOpen) {
    CSslvpnAgent agent;
    // Without Initialize the agent is closed, so both attempts are refused before anything is
    // sent. The reopen between them still connects, which is why the service counts one connection
    // and no request.
    EXPECT_EQ(agent.GetSslvpnStatus(nullptr), 0);
    EXPECT_EQ(TraceCount(kRestart), 1u);
    EXPECT_EQ(TraceCount(kStillFailed), 1u);
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(service.WaitForConnections(1));
    EXPECT_EQ(service.Connections(), 1u);
    ASSERT_EQ(agent.Initialize(), 1);
    EXPECT_EQ(agent.CleanupSslvpn(nullptr), 1);
    EXPECT_EQ(service.Requests().back().decoded.code, kSslvpnCleanup);
    // Cleanup closes the agent again: this request is refused, and the count stays at the one
    // cleanup request.
    EXPECT_EQ(agent.GetSslvpnStatus(nullptr), 0);
    EXPECT_EQ(service.Requests().size(), 1u);
}

TEST_F(InProcessAgentTest, ServerOfAnotherUserIsRefusedBeforeAnythingIsSent) {
    SetServiceAccount(kSystemSid);  // the double runs as the test's user, not as the service account
    {
        // The agent is destroyed before the checks, so they cover its destructor too: it sends
        // nothing and adds no third refusal line.
        CSslvpnAgent agent;
        EXPECT_EQ(agent.Initialize(), 0);
        agent.SetSslvpnServer("srv?SECRETCOOKIE", nullptr);
    }
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(TraceCount(std::string("the tunnel pipe is served by ") + kTestSid +
                         ", not by the tunnel service's account S-1-5-18"),
              2u);  // Initialize, and the setter's reopen (the closed agent's retry)
}

TEST_F(InProcessAgentTest, DestroyingAnOpenAgentDisconnectsAndACopyDoesNot) {
    {
        ProbeAgent agent;
        ASSERT_EQ(agent.Initialize(), 1);
        ASSERT_EQ(agent.SetSslvpnServer("srv:443?c", nullptr), 1);
        {
            ProbeAgent copy(agent);
            EXPECT_EQ(copy.GetSslvpnStatus(nullptr), 0);  // closed, no pipe of its own yet
            ASSERT_EQ(copy.Initialize(), 1);
            // Sends the server request without setting a text first, so the text that arrives must
            // be the one the copy took over from the original.
            ASSERT_EQ(copy.SendSslvpnReq(kSslvpnSetServer, nullptr), 1);
            EXPECT_EQ(service.Requests().back().decoded.text, "srv:443?c");
            ASSERT_EQ(copy.CleanupSslvpn(nullptr), 1);
        }
        // Counted after the copy is gone. The last request is still its cleanup, so destroying a
        // cleaned-up copy sent no disconnect that would take down the original's tunnel.
        const size_t afterCopy = service.Requests().size();
        EXPECT_EQ(service.Requests().back().decoded.code, kSslvpnCleanup);
        ASSERT_EQ(agent.GetSslvpnStatus(nullptr), 1);  // the original's pipe and lock are its own
        EXPECT_EQ(service.Requests().size(), afterCopy + 1);

        ProbeAgent assigned;
        assigned = agent;
        EXPECT_EQ(assigned.GetSslvpnStatus(nullptr), 0);
    }
    // Only the open original disconnects; the closed copies try, fail without sending and close their
    // own pipes (which their refused requests' retries had opened).
    size_t disconnects = 0;
    for (const peers::TunnelRequest& request : service.Requests()) {
        disconnects += request.decoded.code == kSslvpnDisconnect ? 1 : 0;
    }
    EXPECT_EQ(disconnects, 1u);
    EXPECT_EQ(service.Requests().back().decoded.code, kSslvpnDisconnect);
    // The two errors come from `copy` and `assigned`; the three closed pipes are theirs and the
    // original's.
    EXPECT_EQ(TraceCount("[ERROR]  DisconnectSslvpn() error."), 2u);
    EXPECT_EQ(TraceCount("SslvpnAgent: Closed pipe instance: 0x"), 3u);
}

TEST_F(InProcessAgentTest, AReleasedAgentGoesWithoutDisconnecting) {
    {
        CSslvpnAgent agent;
        ASSERT_EQ(agent.Initialize(), 1);
        ASSERT_EQ(agent.GetSslvpnStatus(nullptr), 1);
        // After the release the agent refuses requests and its destructor stays silent, so the
        // status query remains the only request. A disconnect here would end a tunnel that is
        // meant to outlive the agent.
        agent.ReleaseWithoutDisconnect();
        EXPECT_EQ(agent.GetSslvpnStatus(nullptr), 0);
    }
    const std::vector<peers::TunnelRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.back().decoded.code, kSslvpnGetStatus);
}

}  // namespace
}  // namespace agenttest
