// A whole connection through the tray's engine: OnConnect logs in to the gateway double over TLS, hands
// the tunnel to the tunnel service's double in its own process, the status thread refreshes every 2 s
// until the tunnel is up, and the GUI double of this process's session sees each
// connecting status in order, as the suite's GUI shows the progress. A failed login ends them with 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/tessolink/tray/kesva_tray_sslvpn.h"
#include "platform/mfc/dialog_runner.h"
#include "platform/suite/kesvavpndll/test_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_scenario.h"
#include "tests/peers/gui/gui_double.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"
#include "tests/support/test_environment.h"

namespace {

constexpr char kSystemSid[] = "S-1-5-18";  // the tunnel service's default account

class TrayEngine : public CKesvaTraySslvpn {
public:
    bool TunnelUp() const { return m_bConnected != 0; }
};

class WholeTrayConnection : public ::testing::Test {
protected:
    void SetUp() override {
        // Real time: the pipe, TLS and logout waits answer at once from the doubles, and no clock that runs
        // ahead can cut one short on a loaded machine; the status thread's first tick takes its real 2 s.
        standin::clock::SetMode(standin::clock::Mode::Real);
        ASSERT_TRUE(testpki::Ensure());
        peers::GatewayConfig config;
        config.certFile = testpki::Path("server.pem");
        config.keyFile = testpki::Path("server.key");
        gateway_ = std::make_unique<peers::GatewayDouble>(config);
        ASSERT_TRUE(gateway_->Start());
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        standin::winhttp::SetSettingsForTesting(settings);

        service_ = std::make_unique<peers::TunnelServiceProcess>(
            std::vector<std::string>{std::string("TESSOLINK_SID=") + kSystemSid});
        ASSERT_TRUE(service_->Ready());
        ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session_));
        // The GUI's sources write the tunnel's XML as the session's user: the test's user is logged on there.
        ASSERT_TRUE(standin::identity::control::AddSession(session_, standin::identity::ProcessSid(), true));
        char16_t appData[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, appData), S_OK);
        // The suite's installation makes the user's folder of the client.
        ASSERT_NE(testenv::PreparedHostPath(std::u16string(appData) + u"\\KesvaClient\\kesvasslvpn_xml.txt"), "");
        tray_ = std::make_unique<peers::TrayDouble>(session_);
        ASSERT_TRUE(tray_->Start());
        gui_ = std::make_unique<peers::gui::GuiDouble>(session_, [](const peers::gui::GuiAnswer&) {});
        ASSERT_TRUE(gui_->Ready());
    }

    void TearDown() override {
        gateway_->Stop();
        standin::winhttp::SetSettingsForTesting(std::nullopt);
    }

    void Play(const std::string& scenarioPath) {
        peers::GatewayScenario scenario;
        std::string problem;
        ASSERT_TRUE(peers::LoadGatewayScenario(scenarioPath, scenario, problem)) << problem;
        peers::PlayScenario(*gateway_, scenario);
    }

    int Connect(TrayEngine& engine, const char16_t* password) {
        const std::u16string server = u"localhost:" + standin::Utf8ToUtf16(std::to_string(gateway_->Port()));
        return engine.OnConnect(u"Office", u"alice", password, server.c_str(), u"", 0, 0, 1);
    }

    static std::string DemoScenario(const char* name) { return std::string(DEMO_SCENARIOS "/") + name; }

    // The statuses the GUI saw, once it saw `last`.
    std::vector<uint32_t> StatusesUntil(uint32_t last) {
        for (size_t count = 1; gui_->WaitForStatuses(count); ++count) {
            if (gui_->Statuses().back() == last) break;
        }
        return gui_->Statuses();
    }

    DWORD session_ = 0;
    std::unique_ptr<peers::GatewayDouble> gateway_;
    std::unique_ptr<peers::TunnelServiceProcess> service_;
    std::unique_ptr<peers::TrayDouble> tray_;
    std::unique_ptr<peers::gui::GuiDouble> gui_;
};

TEST_F(WholeTrayConnection, TheGuiSeesEveryConnectingStatusUpToTheTunnelUp) {
    Play(DemoScenario("password_login.json"));
    TrayEngine engine;
    ASSERT_EQ(Connect(engine, u"Demo-Passw0rd"), 1);
    engine.LaunchUpdateStatusThread();
    for (int waits = 0; waits < 200 && !engine.TunnelUp(); ++waits) Sleep(100);
    ASSERT_TRUE(engine.TunnelUp()) << "the status thread never saw the tunnel up";

    const std::vector<uint32_t> expected = {10, 20, 30, 31, 40, 41, 42, 45, 48, 70, 80, 85, 89, 90, 91, 95, 98};
    EXPECT_EQ(StatusesUntil(98), expected);
    EXPECT_EQ(standin::kesvavpndll::CurrentStatusCode(session_), 98u);
    EXPECT_TRUE(gui_->Prompts().empty());
    engine.OnDisconnect();
}

TEST_F(WholeTrayConnection, AFailedLoginEndsTheStatusesWithZero) {
    Play(DemoScenario("wrong_password.json"));
    TrayEngine engine;
    EXPECT_EQ(Connect(engine, u"wrong"), 0);
    EXPECT_EQ(StatusesUntil(0), (std::vector<uint32_t>{10, 20, 30, 31, 40, 41, 42, 45, 48, 0}));
    EXPECT_EQ(standin::kesvavpndll::CurrentStatusCode(session_), 0u);
}

TEST_F(WholeTrayConnection, APushApprovalClosesTheOpenTokenDialogAndTheLoginGoesOn) {
    Play(std::string(CONVERSATION_CASES "/push_approved.json"));
    auto runner = std::make_shared<standin::mfc::ScriptedRunner>();
    runner->Add(standin::mfc::ScriptedRunner::WaitForClose());  // the user never types a code
    standin::mfc::SetModalRunner(runner);
    TrayEngine engine;
    engine.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(0));
    EXPECT_EQ(Connect(engine, u"pw"), 1);
    standin::mfc::SetModalRunner(nullptr);
    const auto shown = runner->ShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, u"TokenCode");
    EXPECT_TRUE(shown[0].closed) << "closed by the push thread, not answered";
    const std::vector<uint32_t> seen = StatusesUntil(98);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 51u), seen.end()) << "the token step was answered";
    engine.OnDisconnect();
}

}  // namespace
