// Ten thousand exchanges against the in-process double with faults injected at random: every answer the
// agent hands out is the reply to the request it just sent, never a late one of an earlier request.
#include <random>

#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

constexpr int kExchanges = 10000;

TEST_F(InProcessAgentTest, NoReplyIsEverTakenForAnotherRequests) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    std::mt19937 random(0x7E55);
    const peers::ReplyFault faults[] = {peers::ReplyFault::Short, peers::ReplyFault::Long, peers::ReplyFault::Break,
                                        peers::ReplyFault::Slow};
    int injected = 0;
    for (int i = 0; i < kExchanges; ++i) {
        const unsigned pick = random() % 100;
        if (pick < 12) {
            service.FailNext(faults[pick % 4]);
            ++injected;
        }
        _STATUS status{};
        uint16_t code = 0;
        int result = 0;
        switch (random() % 4) {
            case 0:
                code = kSslvpnGetStatus;
                result = agent.GetSslvpnStatus(&status);
                break;
            case 1:
                code = kSslvpnSetServer;
                result = agent.SetSslvpnServer("gw:443?c", &status);
                break;
            case 2:
                code = kSslvpnConnect;
                result = agent.ConnectSslvpn(&status);
                break;
            default:
                // No reply of its own: the next request's answer must still be its own.
                ASSERT_EQ(agent.SetSslvpnConnectionName("soak", nullptr), 1);
                code = kSslvpnSetVersion;
                result = agent.SetSslvpnVersion(static_cast<DWORD>(i), &status);
                break;
        }
        ASSERT_EQ(result, 1) << "exchange " << i;
        ASSERT_EQ(StatusCode(status), code) << "exchange " << i;
        ASSERT_EQ(StatusSequence(status), service.LastOnNewestConnection().sequence) << "exchange " << i;
    }
    EXPECT_GT(injected, kExchanges / 20);
    EXPECT_EQ(TraceCount("DoSendSslvpnReq() still failed after retry."), 0u);
}

}  // namespace
}  // namespace agenttest
