// The connecting status: stored for the session in the suite's table under its lock, and posted to the
// GUI of that session, which is another one in shadow mode.
#include <gtest/gtest.h>

#include <vector>

#include "platform/suite/kesvavpndll/test_control.h"
#include "tests/tray/tray_engine_fixture.h"

namespace traytest {
namespace {

namespace vpn = standin::kesvavpndll;

TEST_F(TrayEngineTest, EachCodeIsStoredUnderTheLockAndPostedToTheGui) {
    StartGui();
    vpn::ClearCalls();
    for (DWORD code : {10u, 20u, 0u}) engine_.UpdateConnectingStatus(code);
    ASSERT_TRUE(gui_->WaitForStatuses(3));
    EXPECT_EQ(gui_->Statuses(), (std::vector<uint32_t>{10, 20, 0}));
    EXPECT_EQ(vpn::CurrentStatusCode(session_), 0u);

    const std::vector<vpn::Call> calls = vpn::Calls();
    ASSERT_EQ(calls.size(), 9u);
    for (size_t i = 0; i < calls.size(); i += 3) {
        EXPECT_EQ(calls[i].function, "VpnConn_Lock");
        EXPECT_EQ(calls[i + 1].function, "VpnConnInfo_SetCurrentSSLVPNStatusCode");
        EXPECT_EQ(calls[i + 1].session, session_);
        EXPECT_TRUE(calls[i + 1].locked);
        EXPECT_EQ(calls[i + 2].function, "VpnConn_Unlock");
    }
    EXPECT_TRUE(gui_->Prompts().empty());
}

TEST_F(TrayEngineTest, InShadowModeTheStatusGoesToTheServedSession) {
    const DWORD served = session_ + 4;
    gui_ = std::make_unique<peers::gui::GuiDouble>(served, FeedBridge);
    ASSERT_TRUE(gui_->Ready());
    engine_.SetShadowMode(served);
    DWORD reported = 0;
    EXPECT_EQ(engine_.IsShadowMode(reported), 1);
    EXPECT_EQ(reported, served);

    engine_.UpdateConnectingStatus(30);
    ASSERT_TRUE(gui_->WaitForStatuses(1));
    EXPECT_EQ(gui_->Statuses(), (std::vector<uint32_t>{30}));
    EXPECT_EQ(vpn::CurrentStatusCode(served), 30u);
    EXPECT_FALSE(vpn::CurrentStatusCode(session_).has_value());
}

TEST_F(TrayEngineTest, ANewEngineTurnsTheBridgesShadowModeOffForTheWholeProcess) {
    engine_.SetShadowMode(session_ + 4);
    // The bridge's shadow mode is process-wide: the next engine's constructor resets it, while the first
    // engine still reports its own shadow session.
    TestTrayEngine second;
    DWORD reported = 0;
    EXPECT_EQ(engine_.IsShadowMode(reported), 1);
    EXPECT_EQ(second.IsShadowMode(reported), 0);
    StartGui();
    gui_->AnswerAfter(20, peers::gui::GuiAnswer{1, u"4321", u"", u"", 0});
    CString pin;
    EXPECT_EQ(engine_.GetRSANewPin(u"Choose a PIN", pin, u"VPN1"), 1) << "asked in this process's own session";
    EXPECT_EQ(pin, CString(u"4321"));
}

}  // namespace
}  // namespace traytest
