// The proxy-credential step and the disconnects against the tunnel service's double: the four answers
// of the prompt, a service that keeps asking during a disconnect, the adapter wait and its 10 s cap,
// the failed disconnect request and the forced disconnect of an engine that never connected.
#include <gtest/gtest.h>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "tests/session/poll/poll_fixture.h"

namespace {

using polltest::ClockDriver;
using polltest::PollTest;
using sessiontest::Prompt;
using sessiontest::PromptAnswer;
using sessiontest::RecordingEngine;

// Turns a protected hexadecimal field of a credential request back into plain text, so that the
// test can compare it.
std::string Unprotected(const std::string& hex) { return CrossProcessProtectHex(hex.c_str(), 0); }

// One outcome of the proxy prompt: what the user does, then what the service must receive. A case
// that does not log on must disconnect instead.
struct ProxyCase {
    const char* name;
    bool answered;
    std::u16string server;
    std::u16string user;
    int save;
    // What reaches the service: the credential text of code 14 (none when empty), a logon of code 10.
    bool stores;
    // A code 14 request that carries the server name alone, without user and password.
    bool clears;
    bool logsOn;
};

// Found by the test framework through argument lookup, so a failing case is printed by its name
// and not as raw bytes.
void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }

class ProxyStep : public PollTest, public ::testing::WithParamInterface<ProxyCase> {};

// One status read drives the whole step: the engine sees that the service wants proxy credentials,
// prompts once, then either stores or clears the credential and logs on, or disconnects. The
// requests the double recorded tell which way it went.
TEST_P(ProxyStep, AnswersTheServiceOrDisconnects) {
    const ProxyCase& c = GetParam();
    RecordingEngine engine;
    Ready(engine);
    TunnelUp(true);
    service.SetNeedProxyLogon(true);
    engine.m_strConnName = u"Office";
    engine.m_strProxyServer = c.server.c_str();
    // An old password, so that the check after a disconnect can see it being emptied.
    engine.m_strProxyPass = u"stale";
    if (c.answered) engine.Answer(Prompt::ProxyAuthentication, PromptAnswer{1, c.user, u"p\u00E4ss", c.save, 0, 0});

    ClockDriver clock;  // a disconnect waits for the adapter
    EXPECT_EQ(engine.UpdateKesvaSslvpnStatus(), 1);
    ASSERT_EQ(engine.PromptCalls().size(), 1u);
    EXPECT_EQ(engine.PromptCalls()[0].proxyServer, c.server);
    EXPECT_EQ(engine.PromptCalls()[0].connectionName, u"Office");
    // The flag must be down again once the prompt has returned, whatever the answer was.
    EXPECT_EQ(engine.m_bProxyDlgVisible, 0);

    const auto saves = RequestsWith(kSslvpnSaveProxyLogonCredential);
    const auto logons = RequestsWith(kSslvpnSetProxyLogonInfo);
    const auto disconnects = RequestsWith(kSslvpnDisconnect);
    // Storing and clearing use the same request code, so at most one such request may arrive; its
    // text tells the two apart.
    ASSERT_EQ(saves.size(), (c.stores || c.clears) ? 1u : 0u);
    if (c.clears) {
        EXPECT_EQ(saves[0].decoded.text, "proxy.example:8080");
    }
    if (c.stores) {
        const std::string& text = saves[0].decoded.text;
        // The text is server, user and password separated by commas. The server has no comma and
        // the protected parts are hexadecimal, so the first two commas are the separators.
        const size_t comma1 = text.find(',');
        const size_t comma2 = text.find(',', comma1 + 1);
        ASSERT_NE(comma2, std::string::npos);
        EXPECT_EQ(text.substr(0, comma1), "proxy.example:8080");
        EXPECT_EQ(Unprotected(text.substr(comma1 + 1, comma2 - comma1 - 1)), "alice");
        EXPECT_EQ(Unprotected(text.substr(comma2 + 1)), "p\xC3\xA4ss");
        EXPECT_EQ(text.find("alice"), std::string::npos) << "the user travels protected";
    }
    if (c.logsOn) {
        ASSERT_EQ(logons.size(), 1u);
        // The logon joins user and password with a colon in UTF-8: U+00E4 of the typed password
        // arrives as the bytes C3 A4.
        EXPECT_EQ(logons[0].decoded.text, "alice:p\xC3\xA4ss");
        EXPECT_TRUE(disconnects.empty());
        EXPECT_EQ(engine.m_bProxyLogonReady, 1);
    } else {
        EXPECT_TRUE(logons.empty());
        EXPECT_EQ(disconnects.size(), 1u) << "an unusable answer ends the connection, once";
        EXPECT_EQ(engine.m_bNoAutoReconnect, 1);
        EXPECT_TRUE(engine.m_strProxyPass.IsEmpty()) << "the disconnect forgets the proxy password";
    }
}

// The answer without a proxy server stores nothing although saving was ticked, and disconnects.
// The answer without a user still clears the stored credential, since saving is off, but cannot
// log on and disconnects as well.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProxyStep,
    ::testing::Values(ProxyCase{"NotAnswered", false, u"proxy.example:8080", u"", 0, false, false, false},
                      ProxyCase{"NoProxyServer", true, u"", u"alice", 1, false, false, false},
                      ProxyCase{"Saved", true, u"proxy.example:8080", u"alice", 1, true, false, true},
                      ProxyCase{"NotSaved", true, u"proxy.example:8080", u"alice", 0, false, true, true},
                      ProxyCase{"NoUser", true, u"proxy.example:8080", u"", 0, false, true, false}),
    [](const ::testing::TestParamInfo<ProxyCase>& param) { return std::string(param.param.name); });

// The disconnect reads the status while the service still asks for credentials. If that read
// prompted again, prompt and disconnect would feed each other, so both counts must stay at one
// until OnDisconnect sends its own request.
TEST_F(PollTest, AServiceThatAlwaysAsksForProxyCredentialsDisconnectsOnce) {
    RecordingEngine engine;
    Ready(engine);
    TunnelUp(true);
    service.SetNeedProxyLogon(true);
    ClockDriver clock;
    EXPECT_EQ(engine.RefreshConnection(2), 0) << "read, then down after the disconnect and no reconnect allowed";
    EXPECT_EQ(RequestsWith(kSslvpnDisconnect).size(), 1u);
    EXPECT_EQ(engine.PromptCalls().size(), 1u) << "the disconnect's own status read does not ask again";
    engine.OnDisconnect();
    EXPECT_EQ(RequestsWith(kSslvpnDisconnect).size(), 2u);
    EXPECT_EQ(engine.PromptCalls().size(), 1u);
}

TEST_F(PollTest, TheDisconnectWaitsForTheAdapterAtMostTenSeconds) {
    struct Case {
        DWORD downAfterMs;  // 0: at once
        DWORD leastMs, mostMs;
    };
    // Upper bounds with room: the clock keeps moving while the status is read after the wait.
    const Case cases[] = {{0, 100, 5000}, {300, 300, 5000}, {60000, 10000, 30000}};
    // An adapter that is down at once still costs at least 100 ms, one that needs 300 ms is waited
    // for, and one that needs 60000 ms is given up after 10000 ms.
    for (const Case& c : cases) {
        RecordingEngine engine;
        Ready(engine);
        _STATUS status{};
        ASSERT_EQ(engine.m_pSslvpnAgent->ConnectSslvpn(&status), 1);  // the adapter comes up
        ASSERT_EQ(service.AdapterStatus(), peers::kAdapterUp);
        service.SetDownDelayMs(c.downAfterMs);
        // Starts at a value no success leaves behind, so the later 0 proves that the call wrote
        // it.
        int error = 7;
        const DWORD start = GetTickCount();
        {
            // The double takes a delayed disconnect into effect when it is next asked, which a real
            // service does on its own: the driver asks it after every step.
            ClockDriver clock([this] { service.AdapterStatus(); });
            // Success is reported even when the wait ran into its cap: the result tells of the
            // request, not of the adapter.
            EXPECT_EQ(engine.DisconnectKesvaSslvpn(error), 1);
        }
        const DWORD waited = GetTickCount() - start;
        EXPECT_EQ(error, 0);
        EXPECT_GE(waited, c.leastMs) << c.downAfterMs;
        EXPECT_LT(waited, c.mostMs) << c.downAfterMs;
        // Clears the delay so that it does not carry over into the next case.
        service.SetDownDelayMs(0);
    }
}

TEST_F(PollTest, AFailedDisconnectRequestReportsMinusOneAndWaitsForNothing) {
    RecordingEngine engine;
    Ready(engine);
    service.FailNext(peers::ReplyFault::Break, 2);
    int error = 0;
    const DWORD start = GetTickCount();
    EXPECT_EQ(engine.DisconnectKesvaSslvpn(error), 0);
    EXPECT_EQ(error, -1);
    // No driver moves the clock in this test, so an equal tick count means that the engine did not
    // sleep through an adapter wait.
    EXPECT_EQ(GetTickCount(), start);
}

// Ready is left out on purpose: the engine has no agent yet, and the clean-up must still run in
// full.
TEST_F(PollTest, ForceDisconnectOfAnEngineThatNeverConnectedRunsTheCleanUp) {
    RecordingEngine engine;
    engine.m_strProxyPass = u"secret";
    engine.m_nHostCheckInterval = 30;
    engine.ForceDisconnect(1);
    EXPECT_NE(engine.m_pSslvpnAgent, nullptr) << "an agent is made for the request";
    EXPECT_TRUE(RequestsWith(kSslvpnDisconnect).empty()) << "a never-opened agent sends nothing";
    EXPECT_EQ(engine.m_bNoAutoReconnect, 1);
    EXPECT_EQ(engine.m_nHostCheckInterval, 0) << "the periodic host check is stopped";
    EXPECT_TRUE(engine.m_strProxyPass.IsEmpty());
    // The argument decides the reconnect flag both ways: 1 set it above, 0 takes it back.
    engine.ForceDisconnect(0);
    EXPECT_EQ(engine.m_bNoAutoReconnect, 0);
}

TEST_F(PollTest, OnDisconnectEndsTheSessionAndForbidsTheReconnect) {
    RecordingEngine engine;
    Ready(engine);
    TunnelUp(true);
    ASSERT_EQ(engine.RefreshConnection(2), 1);
    // Set by hand so that the sum below shows both flags being cleared.
    engine.m_bWebSessionActive = 1;
    {
        ClockDriver clock;
        engine.OnDisconnect();
    }
    EXPECT_EQ(engine.m_bConnected + engine.m_bWebSessionActive, 0);
    EXPECT_EQ(engine.m_bNoAutoReconnect, 1);
    EXPECT_EQ(RequestsWith(kSslvpnDisconnect).size(), 1u);
    EXPECT_EQ(service.AdapterStatus(), peers::kAdapterDown);
    // Keep-alive is on and a minute passes, which would invite a reconnect; the flag set by
    // OnDisconnect must outweigh both, so no try is counted.
    engine.m_bKeepConnectionAlive = 1;
    standin::clock::Advance(60000);
    EXPECT_EQ(engine.RefreshConnection(2), 0);
    EXPECT_EQ(engine.m_nReconnectTries, 0);
}

}  // namespace
