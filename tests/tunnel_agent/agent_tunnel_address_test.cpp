// The tunnel's address as the tunnel layer finds it in the adapter list while the double's tunnel is up.
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

TEST_F(InProcessAgentTest, TheTunnelAddressFollowsTheTunnel) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    std::u16string address;
    EXPECT_EQ(GetTunnelIpAddress(address), -1);  // the adapter exists but holds no lease yet
    ASSERT_EQ(agent.ConnectSslvpn(nullptr), 1);
    ASSERT_EQ(GetTunnelIpAddress(address), 0);
    EXPECT_EQ(address, u"10.212.134.200");
    ASSERT_EQ(agent.DisconnectSslvpn(nullptr), 1);
    address.clear();
    EXPECT_EQ(GetTunnelIpAddress(address), -1);
    EXPECT_EQ(address, u"");
}

}  // namespace
}  // namespace agenttest
