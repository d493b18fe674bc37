// The automatic Azure login's token after the login: it goes with the logout of every disconnect made on
// purpose, and is wiped once that logout is done.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/session/support/recording_engine.h"
#include "tests/winhttp/gateway_fixture.h"

namespace {

constexpr char16_t kToken[] = u"Bearer eyJ0eXAiOiJKV1QifQ.e30.c2ln";

class SamlTokenGatewayTest : public wintest::GatewayTest {
protected:
    // The engine as a kind-4 login leaves it: its own session and connection to the gateway.
    void LoggedIn(sessiontest::RecordingEngine& engine) {
        engine.SetVPNType(static_cast<kesvavpn::VPNType>(4));
        engine.SetSAMLFormData(kToken);
        engine.m_hSession = WinHttpOpen(u"test", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr,
                                        WINHTTP_FLAG_ASYNC);
        engine.m_hConnect = WinHttpConnect(engine.m_hSession, u"localhost",
                                           static_cast<INTERNET_PORT>(gateway_->Port()), 0);
        ASSERT_NE(engine.m_hConnect, nullptr);
    }
};

TEST_F(SamlTokenGatewayTest, EveryDisconnectOnPurposeLogsOutWithTheTokenAndThenWipesIt) {
    gateway_->Reply("/remote/logout", wintest::Page("bye"));
    const std::pair<const char*, std::function<void(sessiontest::RecordingEngine&)>> ways[] = {
        {"OnDisconnect", [](sessiontest::RecordingEngine& engine) { engine.OnDisconnect(); }},
        {"ForceDisconnect", [](sessiontest::RecordingEngine& engine) { engine.ForceDisconnect(1); }},
        {"SetDisconnectEvent", [](sessiontest::RecordingEngine& engine) { engine.SetDisconnectEvent(); }},
    };
    for (const auto& [name, disconnect] : ways) {
        sessiontest::RecordingEngine engine;
        LoggedIn(engine);
        const size_t before = gateway_->RequestCount();
        disconnect(engine);
        ASSERT_EQ(gateway_->RequestCount(), before + 1) << name;
        const peers::RecordedRequest logout = gateway_->Requests().back();
        EXPECT_EQ(logout.target, "/remote/logout") << name;
        EXPECT_EQ(logout.Header("Authorization"), "Bearer eyJ0eXAiOiJKV1QifQ.e30.c2ln") << name;
        EXPECT_TRUE(engine.m_strSAMLFormData.empty()) << name;
        EXPECT_EQ(engine.m_hConnect, nullptr) << name << ": the answered logout let the handles go";
    }
}

}  // namespace
