// The fixture of the tests that run the agent against the in-process double: the clock in manual mode
// (nothing times out unless a test moves it), the trace open, the double serving and trusted as the
// tunnel service's account (it runs as the test's own user).
#pragma once

#include <gtest/gtest.h>

#include "common/tessolink/tunnel/sslvpn_agent.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/tunnel_agent/agent_fixture.h"

namespace agenttest {

// Reaches the agent's protected request call, to send what a field holds without setting it.
class ProbeAgent : public CSslvpnAgent {
public:
    using CSslvpnAgent::CSslvpnAgent;
    using CSslvpnAgent::SendSslvpnReq;
};

class InProcessAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);
        OpenTrace();
        SetServiceAccount(kTestSid);
        ASSERT_EQ(service.Start(), ERROR_SUCCESS);
    }

    peers::TunnelRequest Last() {
        std::vector<peers::TunnelRequest> all = service.Requests();
        return all.empty() ? peers::TunnelRequest{} : all.back();
    }

    peers::TunnelServiceDouble service;
};

}  // namespace agenttest
