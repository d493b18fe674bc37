// The push approval closes the token prompt from the push thread: on both roads, while the prompt is
// open and before it exists, and a stale approval leaves the next prompt alone.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "common/tessolink/tray/token_code_dialog.h"
#include "tests/tray/tray_engine_fixture.h"

namespace traytest {
namespace {

using standin::mfc::ScriptedRunner;

constexpr auto kLimit = std::chrono::seconds(20);

class TokenCancelTest : public TrayEngineTest {
protected:
    void UseDialogs() { engine_.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(0)); }
    void TypeCode(const char16_t* code) {
        runner_->Add(ScriptedRunner::Step{{{u"KesvaToken Code", code}}, {CKesvaTokenCode::IDC_LOGIN}, false});
    }
};

TEST_F(TokenCancelTest, OnTheDialogRoadAnApprovalClosesTheOpenPrompt) {
    UseDialogs();
    runner_->Add(ScriptedRunner::WaitForClose());
    engine_.NextPushGeneration();
    auto prompt = AskTokenInBackground(kPushEnabledMarker);
    ASSERT_TRUE(runner_->WaitForDialogs(1));
    engine_.CancelGetTokenCode();
    ASSERT_EQ(prompt.wait_for(kLimit), std::future_status::ready);
    const TokenPrompt answered = prompt.get();
    EXPECT_EQ(answered.result, 1) << "a closed push prompt counts as answered, without a code";
    EXPECT_EQ(answered.code, CString(u""));
    EXPECT_EQ(answered.button, 77u);
    ASSERT_EQ(runner_->ShownDialogs().size(), 1u);
    EXPECT_TRUE(runner_->ShownDialogs()[0].closed);
}

TEST_F(TokenCancelTest, OnTheDialogRoadAnApprovalBeforeThePromptEndsItUnshown) {
    UseDialogs();
    runner_->Add(ScriptedRunner::WaitForClose());
    engine_.NextPushGeneration();
    engine_.CancelGetTokenCode();
    auto prompt = AskTokenInBackground(kPushEnabledMarker);
    ASSERT_EQ(prompt.wait_for(kLimit), std::future_status::ready);
    EXPECT_EQ(prompt.get().result, 1);
    EXPECT_TRUE(runner_->ShownDialogs().empty());
}

TEST_F(TokenCancelTest, AStaleApprovalLeavesTheNextPromptAlone) {
    UseDialogs();
    // Approved for generation 1, which never got its prompt; generation 2's prompt is answered by the user.
    engine_.NextPushGeneration();
    engine_.CancelGetTokenCode();
    engine_.NextPushGeneration();
    TypeCode(u"111111");
    CString code(kPushEnabledMarker);
    EXPECT_EQ(engine_.GetTokenCode(u"Enter the code", code, nullptr, u"VPN1"), 1);
    EXPECT_EQ(code, CString(u"111111"));

    // Generation 2's approval comes after the user answered: the next prompt of that generation stays.
    engine_.CancelGetTokenCode();
    TypeCode(u"222222");
    code = u"";
    EXPECT_EQ(engine_.GetTokenCode(u"Enter the code", code, nullptr, u"VPN1"), 1);
    EXPECT_EQ(code, CString(u"222222"));
    EXPECT_EQ(runner_->ShownDialogs().size(), 2u);
}

TEST_F(TokenCancelTest, OnTheGuiRoadAnApprovalClosesTheOpenPrompt) {
    StartGui();
    gui_->Never();
    engine_.NextPushGeneration();
    auto prompt = AskTokenInBackground(kPushEnabledMarker);
    ASSERT_TRUE(gui_->WaitForPrompts(1));
    engine_.CancelGetTokenCode();
    ASSERT_EQ(prompt.wait_for(kLimit), std::future_status::ready);
    const TokenPrompt answered = prompt.get();
    EXPECT_EQ(answered.result, 0);
    EXPECT_EQ(answered.button, 2u);
    EXPECT_EQ(answered.code, CString(kPushEnabledMarker));
}

TEST_F(TokenCancelTest, OnTheGuiRoadAnApprovalBeforeThePromptEndsItUnposted) {
    StartGui();
    gui_->Never();
    engine_.NextPushGeneration();
    engine_.CancelGetTokenCode();
    auto prompt = AskTokenInBackground(kPushEnabledMarker);
    ASSERT_EQ(prompt.wait_for(kLimit), std::future_status::ready);
    EXPECT_EQ(prompt.get().button, 2u);
    EXPECT_TRUE(gui_->Prompts().empty());
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 0);
}

TEST_F(TokenCancelTest, NoCancelReachesAnotherPromptOfTheBridge) {
    StartGui();
    gui_->AnswerAfter(50, peers::gui::GuiAnswer{1, u"4321", u"", u"", 0});
    engine_.NextPushGeneration();
    // No token prompt is open: the approval is kept for it and does not answer the PIN prompt.
    engine_.CancelGetTokenCode();
    CString pin;
    EXPECT_EQ(engine_.GetRSANewPin(u"Choose a PIN", pin, u"VPN1"), 1);
    EXPECT_EQ(pin, CString(u"4321"));
}

}  // namespace
}  // namespace traytest
