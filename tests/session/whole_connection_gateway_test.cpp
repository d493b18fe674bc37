// One whole connection as the tray makes it: OnConnect logs in to the gateway double over TLS with an
// encoded login, hands the tunnel to the tunnel service's double in its own process, the host polls
// until the tunnel is up, reads the time and traffic, and disconnects. The scenario
// is the demo's own, so the demo and this test show the same connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/clock.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/root.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_scenario.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"
#include "tests/session/support/recording_engine.h"
#include "tests/support/test_environment.h"

namespace {

constexpr char kSystemSid[] = "S-1-5-18";  // the tunnel service's default account
constexpr int kPollSeconds = 2;
constexpr int kPollLimit = 10;

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Whether `content` holds `secret` in plain, UTF-16 or hexadecimal form (either case).
bool Holds(const std::string& content, const std::string& secret) {
    std::string wide;
    for (char c : secret) {
        wide += c;
        wide += '\0';
    }
    std::string lower = content;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return content.find(secret) != std::string::npos || content.find(wide) != std::string::npos ||
           lower.find(Hex(secret)) != std::string::npos;
}

// The codes of the tunnel service's requests, in order.
std::vector<uint16_t> CodesOf(const std::vector<peers::TunnelRequest>& requests) {
    std::vector<uint16_t> codes;
    for (const peers::TunnelRequest& request : requests) codes.push_back(request.decoded.code);
    return codes;
}

TEST(WholeConnection, LogsInHandsOverComesUpCountsTrafficAndDisconnects) {
    // Real time: the pipe, TLS and logout waits all answer at once from the doubles, and no clock that runs
    // ahead can cut one short on a loaded machine. The polls follow each other, each telling the engine
    // that 2 s passed; the demo waits those 2 s on the clock.
    standin::clock::SetMode(standin::clock::Mode::Real);
    ASSERT_TRUE(testpki::Ensure());
    peers::GatewayScenario scenario;
    std::string problem;
    ASSERT_TRUE(peers::LoadGatewayScenario(DEMO_SCENARIOS "/encoded_login.json", scenario, problem)) << problem;
    peers::GatewayConfig config;
    config.certFile = testpki::Path("server.pem");
    config.keyFile = testpki::Path("server.key");
    peers::GatewayDouble gateway(config);
    ASSERT_TRUE(gateway.Start());
    peers::PlayScenario(gateway, scenario);
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    standin::winhttp::SetSettingsForTesting(settings);

    peers::TunnelServiceProcess service({std::string("TESSOLINK_SID=") + kSystemSid});
    ASSERT_TRUE(service.Ready());
    ASSERT_EQ(service.Command("counters 1000 2000"), "ok");
    ASSERT_EQ(service.Command("step 100 200"), "ok");
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    peers::TrayDouble tray(session);
    ASSERT_TRUE(tray.Start());

    const std::string password = "Demo-Passw0rd";
    {
        sessiontest::RecordingEngine engine;
        engine.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);  // the tray's boxes
        const std::u16string server = u"localhost:" + standin::Utf8ToUtf16(std::to_string(gateway.Port()));
        ASSERT_EQ(engine.OnConnect(u"Office", u"alice", standin::Utf8ToUtf16(password).c_str(), server.c_str(), u"",
                                   0, 0, 1),
                  1);
        int polls = 0;
        for (; polls < kPollLimit && engine.m_bConnected == 0; ++polls) {
            ASSERT_EQ(engine.RefreshConnection(kPollSeconds), 1);
        }
        ASSERT_EQ(engine.m_bConnected, 1) << "the tunnel never came up";
        ASSERT_EQ(engine.RefreshConnection(kPollSeconds), 1);
        EXPECT_EQ(engine.GetConnectionTime(), kPollSeconds);
        ULONGLONG first = 0, second = 0;
        engine.GetTraffic(first, second);
        // The raw counters at the connect, then the accumulated steps: the double steps at every status read.
        const std::vector<uint16_t> codes = CodesOf(service.Dump(0));
        const auto connect = std::find(codes.begin(), codes.end(), kSslvpnConnect);
        ASSERT_NE(connect, codes.end());
        const auto reads = static_cast<ULONGLONG>(std::count(codes.begin(), codes.end(), kSslvpnGetStatus));
        EXPECT_EQ(first, 1000 + 100 * reads);
        EXPECT_EQ(second, 2000 + 200 * reads);

        engine.OnDisconnect();
        EXPECT_EQ(engine.m_bConnected, 0);
        EXPECT_EQ(engine.m_hConnectedMutex.load(), nullptr);
        EXPECT_EQ(engine.m_hSession, nullptr) << "the logout was answered, so the session is closed";
        EXPECT_EQ(engine.m_hConnect, nullptr);
        EXPECT_EQ(engine.m_hPushThread, nullptr) << "no thread of the login is left";

        const std::vector<uint16_t> handover = {kSslvpnGetStatus, kSslvpnSetConnectEventStart,
                                                kSslvpnSetConnectionName, kSslvpnSetServer,
                                                kSslvpnSetSplitTunnelInfo, kSslvpnSetProxyInfo,
                                                kSslvpnSetNeedUidFlag, kSslvpnSetNeedQorsnFlag,
                                                kSslvpnSetDualStack, kSslvpnSetXml,
                                                kSslvpnSetServerCertFingerprint, kSslvpnSetVersion,
                                                kSslvpnConnect, kSslvpnGetStatus};
        std::vector<uint16_t> all = codes;
        for (uint16_t code : CodesOf(service.Dump(0))) all.push_back(code);
        ASSERT_GE(all.size(), handover.size());
        EXPECT_EQ(std::vector<uint16_t>(all.begin(), all.begin() + static_cast<long>(handover.size())), handover);
        const auto connectAt = connect - codes.begin();
        EXPECT_NE(std::find(all.begin() + connectAt, all.end(), kSslvpnDisconnect), all.end());
    }
    EXPECT_EQ(service.Command("state").substr(0, 9), "state 0 7") << "the tunnel and its adapter are down";
    EXPECT_EQ(peers::CheckScenarioRequests(scenario, gateway.Requests()), std::vector<std::string>{});
    EXPECT_TRUE(tray.Boxes().empty());
    gateway.Stop();
    standin::winhttp::SetSettingsForTesting(std::nullopt);

    tessolink::trace::TraceFlush();  // the trace writes behind the callers
    const std::vector<std::string> secrets = {password, "5e55i0n-c00kie-81d2", "7uNn3l-c00kie-3f9a"};
    bool sawTrace = false;
    const std::regex errorLine(R"(\[tessolink +[0-9]+ +error\])");
    for (const std::string& file : testenv::ListFiles(standin::RootPath(""))) {
        const std::string content = testenv::ReadFile(file);
        for (const std::string& secret : secrets) EXPECT_FALSE(Holds(content, secret)) << file << " holds " << secret;
        if (file.find("/logs/trace/") == std::string::npos) continue;
        sawTrace = true;
        std::istringstream lines(content);
        for (std::string line; std::getline(lines, line);) EXPECT_FALSE(std::regex_search(line, errorLine)) << line;
    }
    EXPECT_TRUE(sawTrace);
}

}  // namespace
