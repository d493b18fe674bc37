// The double's scripted status as the agent hands it out, and the secrets the agent must not leave behind.
#include <cstring>

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/root.h"
#include "tests/support/test_environment.h"
#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

// A result of 1 from DisconnectSslvpn means the request was answered, not that the tunnel is down.
// With a delay of 3000 ms and the clock standing still, the next status still reads up; only the
// Advance of 3000 lets it fall.
TEST_F(InProcessAgentTest, ConnectBringsTheTunnelUpAndDisconnectDownAfterItsDelay) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    _STATUS status{};
    ASSERT_EQ(agent.ConnectSslvpn(&status), 1);
    EXPECT_EQ(status.bConnectionUp, 1u);
    EXPECT_EQ(service.AdapterStatus(), peers::kAdapterUp);

    service.SetDownDelayMs(3000);
    ASSERT_EQ(agent.DisconnectSslvpn(&status), 1);
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(status.bConnectionUp, 1u);
    EXPECT_EQ(service.AdapterStatus(), peers::kAdapterUp);
    standin::clock::Advance(3000);
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(status.bConnectionUp, 0u);
    EXPECT_NE(service.AdapterStatus(), peers::kAdapterUp);
}

// IsKvsvnicUp returns 0 when it finds the adapter and gives the state through its argument;
// starting `up` at -1 shows that the argument was written. No down delay is set here, so the
// disconnect shows at once without moving the clock.
TEST_F(InProcessAgentTest, TheTunnelLayerSeesTheVirtualAdapterFollowTheTunnel) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    int up = -1;
    ASSERT_EQ(IsKvsvnicUp(&up), 0);  // found, and down before any connect
    EXPECT_EQ(up, 0);
    ASSERT_EQ(agent.ConnectSslvpn(nullptr), 1);
    ASSERT_EQ(IsKvsvnicUp(&up), 0);
    EXPECT_EQ(up, 1);
    ASSERT_EQ(agent.DisconnectSslvpn(nullptr), 1);
    ASSERT_EQ(IsKvsvnicUp(&up), 0);
    EXPECT_EQ(up, 0);
}

// ConnectSslvpn still returns 1, since the exchange itself worked; the refusal shows only in
// bConnectionUp and the two codes, which must arrive unchanged.
TEST_F(InProcessAgentTest, RefusedConnectKeepsTheTunnelDownWithItsCodes) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    service.SetResultCodes(13, 407);
    _STATUS status{};
    ASSERT_EQ(agent.ConnectSslvpn(&status), 1);
    EXPECT_EQ(status.bConnectionUp, 0u);
    EXPECT_EQ(status.Rcode, 13u);
    EXPECT_EQ(status.Hcode, 407u);
    EXPECT_NE(service.AdapterStatus(), peers::kAdapterUp);
}

TEST_F(InProcessAgentTest, CountersWrapAndTheProxyLogonRequestShows) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    service.SetCounters(0xFFFFFFF0u, 100);
    // The step is added once before the status is answered: 0xFFFFFFF0 + 0x20 passes 32 bits and
    // leaves 0x10, while 100 + 1 gives 101.
    service.SetTrafficStep(0x20, 1);
    service.SetNeedProxyLogon(true);
    service.EditStatus([](_STATUS& s) { s.adwTunnelValues[1] = 42; });
    _STATUS status{};
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(status.dwTrafficCounter1, 0x10u);
    EXPECT_EQ(status.dwTrafficCounter2, 101u);
    EXPECT_EQ(status.needProxyLogonInfo, 1);
    EXPECT_EQ(status.adwTunnelValues[1], 42u);
    EXPECT_STREQ(status.szAdapterName, "kesvassl");
}

// The secrets are made-up words found nowhere else, so a hit in a file can only come from the
// agent's handling of them.
TEST_F(InProcessAgentTest, SecretsAreNeitherLoggedNorLeftInTheRoot) {
    const std::string cookie = "SVPNCOOKIE=Sentinel7Cookie";
    const std::string user = "Sentinel7User";
    const std::string logon = "proxyuser:Sentinel7Password";
    {
        // The agent lives in an inner block so that whatever its destructor writes is on disk
        // before the files are searched.
        CSslvpnAgent agent;
        ASSERT_EQ(agent.Initialize(), 1);
        ASSERT_EQ(agent.SetSslvpnServer(("gw:443?" + cookie).c_str(), nullptr), 1);
        ASSERT_EQ(agent.SetSslvpnProxyLogonInfo(logon.c_str(), nullptr), 1);
        agent.SetSslvpnUsername(user.c_str());
        ASSERT_EQ(agent.ConnectSslvpn(nullptr), 1);
        // Breaks the next reply, so the cookie also goes through the failure and retry road, where
        // more is logged.
        service.FailNext(peers::ReplyFault::Break);
        ASSERT_EQ(agent.SetSslvpnServer(("gw:443?" + cookie).c_str(), nullptr), 1);
    }
    // Index 2 is the connect: the server and proxy logon requests come before it, and
    // SetSslvpnUsername sends nothing by itself. Without this check the search below would also
    // pass if the name had never been used.
    EXPECT_EQ(service.Requests()[2].decoded.username, user);  // they did go to the service
    TraceText();
    for (const std::string& file : testenv::ListFiles(standin::Root())) {
        const std::string content = testenv::ReadFile(file);
        // Only the cookie's value is searched for, so a line that logs it without its name is
        // still caught.
        for (const std::string& secret : {std::string("Sentinel7Cookie"), user, std::string("Sentinel7Password")}) {
            std::u16string wide(secret.begin(), secret.end());
            // Each secret is looked for as plain bytes, as UTF-16 at two bytes a character, and as
            // hex text, since a dump or a wide string would hide it from the plain search.
            const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
            const std::string hex = BytesToHexString(reinterpret_cast<const uint8_t*>(secret.data()),
                                                     static_cast<uint32_t>(secret.size()));
            EXPECT_EQ(content.find(secret), std::string::npos) << file;
            EXPECT_EQ(content.find(wideBytes), std::string::npos) << file;
            EXPECT_EQ(content.find(hex), std::string::npos) << file;
        }
    }
}

}  // namespace
}  // namespace agenttest
