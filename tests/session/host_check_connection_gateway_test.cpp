// The host check over one whole connection: the gateway asks for it at login and gets the host status,
// the tunnel comes up through the tunnel service's double in its own process, the engine reports
// periodically while the tunnel is up, and the disconnect stops the reports. The clock is driven ten
// times faster than real time, so a 2 s interval takes a fifth of a second.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/process.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/waits.h"
#include "platform/win32/unicode.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"
#include "tests/session/poll/poll_fixture.h"
#include "tests/session/support/fixed_host_check.h"
#include "tests/session/support/recording_engine.h"

namespace {

constexpr char kSystemSid[] = "S-1-5-18";  // the tunnel service's default account
constexpr int kPollSeconds = 2;
constexpr const char* kPeriodic = "/remote/hostcheck_periodic";
// The percent-encoded form of the status given to FixedHostCheck below: a comma becomes %2C, a
// colon %3A, and dots stay as they are.
constexpr const char* kEncodedStatus = "0011%2C10.0.22631%2Caa%3Abb%3Acc%3Add%3Aee%3Aff";

peers::GatewayReply Page(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

// What the gateway received on a path, in order.
std::vector<peers::RecordedRequest> On(const peers::GatewayDouble& gateway, const std::string& path) {
    std::vector<peers::RecordedRequest> found;
    for (const peers::RecordedRequest& request : gateway.Requests())
        if (request.path == path) found.push_back(request);
    return found;
}

template <class Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(HostCheckConnection, ChecksAtLoginReportsWhileUpAndStopsAtTheDisconnect) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    ASSERT_TRUE(testpki::Ensure());
    peers::GatewayConfig config;
    config.certFile = testpki::Path("server.pem");
    config.keyFile = testpki::Path("server.key");
    peers::GatewayDouble gateway(config);
    ASSERT_TRUE(gateway.Start());
    // The queued pages answer the connection's requests in turn, so their order has to follow the
    // login: two pages without a policy, the one with the policy, the one that sets the cookie,
    // the tunnel page and the tunnel's XML.
    gateway.Enqueue(Page("no information here"));
    gateway.Enqueue(Page("<html><form>login</form></html>"));
    // The query of this link, a=1, comes back as the start of the validation body, with the host
    // status appended to it.
    gateway.Enqueue(Page("<html><script>hc.CheckHostXML(\"PEhvc3RDaGVjay8+\");</script>"
                         "<a href=\"/remote/hostcheck_validate?a=1\">check</a></html>"));
    gateway.Enqueue(Page("<html>ok</html>", {{"Set-Cookie", "SVPNCOOKIE=s3ss10n; path=/"}}));
    gateway.Enqueue(Page("<html>cookie_str='7uNn3l';\n<input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"t6\">\n"
                         "kesvasslvpn.KVGversion = 7\n<input type=\"hidden\" name=\"text7\" value=\"0\"></html>"));
    gateway.Enqueue(Page("<?xml version=\"1.0\"?><sslvpn-tunnel><ipv4/></sslvpn-tunnel>"));
    // Tied to their paths instead of queued: reports come on a timer and in no fixed number, and
    // must not use up a page meant for the login.
    gateway.Reply(kPeriodic, Page("<html>ok</html>"));
    gateway.Reply("/remote/logout", Page("<html>bye</html>"));
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    standin::winhttp::SetSettingsForTesting(settings);

    peers::TunnelServiceProcess service({std::string("TESSOLINK_SID=") + kSystemSid});
    ASSERT_TRUE(service.Ready());
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    peers::TrayDouble tray(session);
    ASSERT_TRUE(tray.Start());

    // Status, interval in seconds and desktop flag. The interval is what GetHostCheckInterval
    // returns after the login. The flag 11 appears in the periodic reports but not in the
    // validation at login.
    auto hostCheck = std::make_shared<sessiontest::FixedHostCheck>("0011,10.0.22631,aa:bb:cc:dd:ee:ff", 2, "11");
    {
        // The block destroys the clock driver and then the engine before the logout is counted and
        // the gateway stopped.
        sessiontest::RecordingEngine engine;
        engine.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);  // the tray's boxes
        engine.SetHostCheckSource(hostCheck);
        polltest::ClockDriver driver;
        const std::u16string server = u"localhost:" + standin::Utf8ToUtf16(std::to_string(gateway.Port()));
        ASSERT_EQ(engine.OnConnect(u"Office", u"alice", u"pw", server.c_str(), u"", 0, 0, 1), 1);
        const std::vector<peers::RecordedRequest> validated = On(gateway, "/remote/hostcheck_validate");
        ASSERT_EQ(validated.size(), 1u);
        EXPECT_EQ(validated[0].body, std::string("a=1&hostcheck=") + kEncodedStatus);
        EXPECT_EQ(engine.GetHostCheckInterval(), 2);
        EXPECT_TRUE(On(gateway, kPeriodic).empty()) << "no report before the tunnel is up";

        // At most ten polls. Sleep runs on the driven clock, so the 2000 ms of one poll take about
        // 200 ms. The same number of seconds goes to RefreshConnection, to keep its idea of the
        // elapsed time in step with the clock.
        for (int polls = 0; polls < 10 && engine.m_bConnected == 0; ++polls) {
            Sleep(kPollSeconds * 1000);
            ASSERT_EQ(engine.RefreshConnection(kPollSeconds), 1);
        }
        ASSERT_EQ(engine.m_bConnected, 1) << "the tunnel never came up";
        ASSERT_TRUE(Eventually([&] { return On(gateway, kPeriodic).size() >= 2; })) << "two reports while up";

        engine.OnDisconnect();
        EXPECT_EQ(engine.m_bConnected, 0);
        EXPECT_EQ(engine.GetHostCheckInterval(), 0);
        // Counted after OnDisconnect has returned. The 600 ms of real time that follow are 6 s on
        // the driven clock, enough for three more reports if the timer were still running.
        const size_t reports = On(gateway, kPeriodic).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three intervals of the clock
        EXPECT_EQ(On(gateway, kPeriodic).size(), reports) << "the disconnect stopped the reports";
        for (const peers::RecordedRequest& report : On(gateway, kPeriodic)) {
            EXPECT_EQ(report.target, std::string(kPeriodic) + "?hostcheck=" + kEncodedStatus +
                                         "&check_virtual_desktop=11");
            // Position 0 means that the header begins with the cookie set at login; a missing
            // cookie gives npos and fails too.
            EXPECT_EQ(report.Header("Cookie").find("SVPNCOOKIE=s3ss10n"), 0u) << "in the login's session";
        }
    }
    EXPECT_EQ(On(gateway, "/remote/logout").size(), 1u);
    EXPECT_TRUE(tray.Boxes().empty());
    gateway.Stop();
    // The settings are global to the process, so the test's trust anchors are taken back for the
    // tests that run after it.
    standin::winhttp::SetSettingsForTesting(std::nullopt);
}

}  // namespace
