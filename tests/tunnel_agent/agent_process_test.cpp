// The agent against the double running as a second process, over the real pipe stand-in.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/tessolink/tunnel/sslvpn_agent.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "platform/win32/clock.h"
#include "platform/win32/identity.h"
#include "platform/win32/root.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"
#include "tests/tunnel_agent/agent_fixture.h"

namespace agenttest {
namespace {

using tessolink::tunnel::LoadLittleEndian32;

class ProcessAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a manual clock a timeout passes only when the test advances it, so waits of 20 s
        // cost no real time and cannot expire on a slow machine.
        standin::clock::SetMode(standin::clock::Mode::Manual);
        OpenTrace();
    }
};

// The service account is left at its default, SYSTEM, as which this double runs.
peers::TunnelServiceProcess StartAsSystem() {
    return peers::TunnelServiceProcess({std::string("TESSOLINK_SID=") + kSystemSid});
}

TEST_F(ProcessAgentTest, RequestBytesArriveAtTheirOffsetsAndEachReplyIsItsOwn) {
    peers::TunnelServiceProcess service = StartAsSystem();
    ASSERT_TRUE(service.Ready());
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    const unsigned char fingerprint[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xFF};
    SSL_VPN_IPADDR_INFO address{};
    address.abIpv4[0] = 10;
    address.abIpv4[3] = 9;
    // Seven records for eight requests: the lockdown call takes no status record.
    std::vector<_STATUS> replies(7);
    ASSERT_EQ(agent.SetSslvpnServer("tun gw:443?cookie", &replies[0]), 1);
    // These three setters only fill in the agent's connect record and send nothing themselves.
    // Their values travel with ConnectSslvpn, which is why the service sees eight requests and not
    // eleven.
    agent.SetSslvpnUsername("carol");
    agent.SetSslvpnIpAddrInfo(&address);
    agent.SetSslvpnLogLevel(0);
    ASSERT_EQ(agent.ConnectSslvpn(&replies[1]), 1);
    ASSERT_EQ(agent.SetSslvpnVersion(0x0A0B0C0Du, &replies[2]), 1);
    ASSERT_EQ(agent.SetSslvpnConnectionName("Home", &replies[3]), 1);
    ASSERT_EQ(agent.SetNeedUIDFlag(7, &replies[4]), 1);
    ASSERT_EQ(agent.SetSslvpnNetworkLockdown(1, -1), 1);
    ASSERT_EQ(agent.SetSslvpnServerCertFingerprint(fingerprint, &replies[5]), 1);
    ASSERT_EQ(agent.GetSslvpnStatus(&replies[6]), 1);

    const std::vector<peers::TunnelRequest> got = service.Dump(8);
    ASSERT_EQ(got.size(), 8u);
    // In the order of the calls above: server, connect, version, connection name, UID flag,
    // lockdown, fingerprint, status.
    const std::vector<uint16_t> codes = {0, 4, 11, 12, 21, 29, 30, 1};
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(got[i].decoded.code, codes[i]) << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].bytes.bytes + 6), "tun gw:443?cookie");
    const uint8_t* connect = got[1].bytes.bytes;
    EXPECT_EQ(LoadLittleEndian32(connect + 12), 1u);  // level 0 goes out as 1
    EXPECT_STREQ(reinterpret_cast<const char*>(connect + 24), "carol");
    EXPECT_EQ(std::memcmp(connect + 152, &address, sizeof address), 0);
    EXPECT_EQ(LoadLittleEndian32(got[2].bytes.bytes + 6), 0x0A0B0C0Du);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[3].bytes.bytes + 6), "Home");
    // The caller passed 7; the flag goes out as a plain 0 or 1.
    EXPECT_EQ(got[4].bytes.bytes[6], 1);
    // The two lockdown values start at offset 8, not right behind the code at 6 as the texts do.
    // The -1 arrives as 0xFFFFFFFF.
    EXPECT_EQ(LoadLittleEndian32(got[5].bytes.bytes + 8), 1u);
    EXPECT_EQ(LoadLittleEndian32(got[5].bytes.bytes + 12), 0xFFFFFFFFu);
    EXPECT_EQ(std::memcmp(got[6].bytes.bytes + 6, fingerprint, 20), 0);
    // The fingerprint takes bytes 6 to 25, so everything from 26 on must be zero. Leftovers of an
    // earlier request, such as the server text with its cookie, would show up here.
    for (size_t i = 26; i < kSslvpnRequestSize; ++i) ASSERT_EQ(got[6].bytes.bytes[i], 0) << i;

    // Replies matched by the double's sequence numbers (code 12 has none; the lockdown's was scratch).
    const std::vector<std::pair<size_t, size_t>> matched = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 6}, {6, 7}};
    // Each pair is an index into the replies and one into the requests. They drift apart after the
    // lockdown: reply 5 belongs to request 6, the fingerprint, and reply 6 to request 7, the
    // status.
    for (const auto& [reply, request] : matched) {
        EXPECT_EQ(StatusSequence(replies[reply]), got[request].sequence) << reply;
        EXPECT_EQ(StatusCode(replies[reply]), got[request].decoded.code) << reply;
    }
    EXPECT_EQ(replies[1].bConnectionUp, 1u);
    // The name was sent with code 12, which has no reply, so its arrival can only be seen in a
    // later status.
    EXPECT_STREQ(replies[6].szConnectionName, "Home");
}

TEST_F(ProcessAgentTest, ServerRunByAnotherUserIsRefused) {
    peers::TunnelServiceProcess service({std::string("TESSOLINK_SID=") + kTestSid});
    ASSERT_TRUE(service.Ready());
    CSslvpnAgent agent;
    EXPECT_EQ(agent.Initialize(), 0);
    // The setter tries to reopen the pipe and meets the same refusal, hence two log lines, and the
    // logon text never reaches the service.
    EXPECT_EQ(agent.SetSslvpnProxyLogonInfo("user:password", nullptr), 0);
    EXPECT_TRUE(service.Dump(0).empty());
    EXPECT_EQ(TraceCount(std::string("the tunnel pipe is served by ") + kTestSid), 2u);
}

// Hands the whole root to the Linux account `account`, so that a server dropped to it reaches the
// identity tables and the pipes' socket folder; this process, as root, still reaches everything.
void HandRootTo(const passwd& account) {
    const std::filesystem::path root = standin::Root();
    // lchown changes a symbolic link itself and not its target, so nothing outside the root
    // changes owner through a link.
    ASSERT_EQ(lchown(root.c_str(), account.pw_uid, account.pw_gid), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        ASSERT_EQ(lchown(entry.path().c_str(), account.pw_uid, account.pw_gid), 0) << entry.path();
    }
}

TEST_F(ProcessAgentTest, ServerOfAnotherLinuxAccountIsTheUserOfThatAccountWhateverItClaims) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the server must run as a second Linux account";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The expected SID is worked out from the Linux account's uid. The refusal line must name this
    // one, although the server's environment claims SYSTEM.
    const std::string nobodySid = standin::identity::LinuxAccountSid(nobody->pw_uid);
    // A fatal assertion inside a helper returns from the helper only; this wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(HandRootTo(*nobody));
    // It announces SYSTEM, the tunnel service's account.
    peers::TunnelServiceProcess service({std::string("TESSOLINK_SID=") + kSystemSid}, {"--user", "nobody"});
    ASSERT_TRUE(service.Ready());
    CSslvpnAgent agent;
    EXPECT_EQ(agent.Initialize(), 0);
    EXPECT_EQ(agent.SetSslvpnServer("srv?SECRETCOOKIE", nullptr), 0);
    EXPECT_TRUE(service.Dump(0).empty());
    EXPECT_EQ(TraceCount("the tunnel pipe is served by " + nobodySid + ", not by the tunnel service's account " +
                         kSystemSid),
              2u);  // Initialize, and the setter's reopen
}

// `needsClock` marks a fault that ends only when the clock passes the read's timeout. `retried`
// says whether the agent counts the reply as broken, and so whether the service receives the
// request once or twice.
struct ProcessFault {
    const char* command;
    bool needsClock;
    bool retried;
};

TEST_F(ProcessAgentTest, FaultsOfTheOtherProcessAreRetriedOrTolerated) {
    peers::TunnelServiceProcess service = StartAsSystem();
    ASSERT_TRUE(service.Ready());
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    size_t seen = 0;
    size_t restarts = 0;
    for (const ProcessFault& fault : {ProcessFault{"fail short", false, false}, ProcessFault{"fail long", false, true},
                                      ProcessFault{"fail break", false, true}, ProcessFault{"fail slow", true, true}}) {
        ASSERT_EQ(service.Command(fault.command), "ok");
        _STATUS status{};
        int result = -1;
        // The slow reply blocks the caller until the clock moves, so the request runs beside this
        // thread. The other faults take the same path and are simply joined.
        std::thread request([&] { result = agent.GetSslvpnStatus(&status); });
        if (fault.needsClock) {
            // The write's wait is brief but has a deadline too; on a loaded machine it can be the one
            // seen first. The read's wait is the one still there a moment later.
            ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
            standin::clock::Advance(20001);
        }
        request.join();
        ASSERT_EQ(result, 1) << fault.command;
        const size_t expected = fault.retried ? 2 : 1;
        // The argument is the running total, while the result holds only the requests since the
        // last dump. Over the four faults the totals are 1, 3, 5 and 7, and the results hold 1, 2,
        // 2 and 2 requests.
        const std::vector<peers::TunnelRequest> got = service.Dump(seen + expected);
        seen += got.size();
        ASSERT_EQ(got.size(), expected) << fault.command;
        // The last request of the batch is the retry where there was one, so the status must carry
        // its number and not the first attempt's.
        EXPECT_EQ(StatusSequence(status), got.back().sequence) << fault.command;
        restarts += fault.retried ? 1 : 0;
        EXPECT_EQ(TraceCount("DoSendSslvpnReq() failed. Need to restart Pipe."), restarts) << fault.command;
    }
    EXPECT_EQ(TraceCount("[ERROR] Wait for read event error. dwWait=258"), 1u);
}

TEST_F(ProcessAgentTest, DestroyingAfterADroppedConnectionStillDisconnects) {
    peers::TunnelServiceProcess service = StartAsSystem();
    ASSERT_TRUE(service.Ready());
    {
        CSslvpnAgent agent;
        ASSERT_EQ(agent.Initialize(), 1);
        ASSERT_EQ(agent.ConnectSslvpn(nullptr), 1);
        ASSERT_EQ(service.Command("fail break 2"), "ok");
        _STATUS status{};
        EXPECT_EQ(agent.GetSslvpnStatus(&status), 0);  // both attempts broken: the connection is dropped
    }
    const std::vector<peers::TunnelRequest> got = service.Dump(4);
    // The connect, the two broken status attempts and the disconnect. The destructor has to open a
    // new connection for the last one, since the old one was dropped.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.back().decoded.code, kSslvpnDisconnect);
    EXPECT_EQ(service.Command("state").rfind("state 0 ", 0), 0u);  // the tunnel went down
    EXPECT_EQ(TraceCount("DisconnectSslvpn() error."), 0u);
    EXPECT_EQ(TraceCount("SslvpnAgent: Closed pipe instance: 0x"), 1u);
    EXPECT_EQ(TraceCount("Error=6"), 0u);  // nothing was written to the dropped handle
}

TEST_F(ProcessAgentTest, BusyServiceIsWaitedForUntilAnInstanceIsFree) {
    peers::TunnelServiceProcess service = StartAsSystem();
    ASSERT_TRUE(service.Ready());
    ASSERT_EQ(service.Command("busy on"), "ok");
    CSslvpnAgent agent;
    int initialized = -1;
    std::thread opener([&] { initialized = agent.Initialize(); });
    // Waits until the agent is really waiting for the pipe. If the service were freed earlier, the
    // first open could succeed and the busy line checked below would be missing. The clock is
    // never advanced here, so only the freed instance can end the wait.
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    ASSERT_EQ(service.Command("busy off"), "ok");
    opener.join();
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(TraceCount("Server is busy. Waiting..."), 1u);
    EXPECT_EQ(agent.GetSslvpnStatus(nullptr), 1);
}

}  // namespace
}  // namespace agenttest
