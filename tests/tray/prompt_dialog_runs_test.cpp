// The prompt dialogs run modally: played by the scripted runner as a user would, closed by default, and
// the token prompt ended from another thread.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "common/tessolink/tray/ask_cert_dialog.h"
#include "common/tessolink/tray/change_password_dialog.h"
#include "common/tessolink/tray/proxy_info_dialog.h"
#include "common/tessolink/tray/rsa_new_pin_dialog.h"
#include "common/tessolink/tray/token_code_dialog.h"
#include "platform/mfc/dialog_runner.h"

namespace {

using standin::mfc::ScriptedRunner;

// The modal runner is a process-wide setting. Each test installs a fresh one and removes it
// afterwards, so no queued step or recorded dialog passes to the next test.
class PromptDialogRuns : public ::testing::Test {
protected:
    void SetUp() override {
        runner_ = std::make_shared<ScriptedRunner>();
        standin::mfc::SetModalRunner(runner_);
    }
    void TearDown() override { standin::mfc::SetModalRunner(nullptr); }

    // Queues the script for one dialog run. Steps are used in the order they were added, one per
    // DoModal, so Play must come before the run it is meant for. Fields are found by their label,
    // and the presses follow in order until one ends the dialog.
    void Play(std::vector<std::pair<std::u16string, std::u16string>> fields, std::vector<int> presses) {
        runner_->Add(ScriptedRunner::Step{std::move(fields), std::move(presses), false});
    }

    std::shared_ptr<ScriptedRunner> runner_;
};

TEST_F(PromptDialogRuns, TokenCodeByLoginAndByPush) {
    Play({{u"KesvaToken Code", u"123456"}}, {CKesvaTokenCode::IDC_LOGIN});
    CKesvaTokenCode typed;
    typed.SetMessage(u"Enter the code");
    EXPECT_EQ(typed.DoModal(), 1);
    EXPECT_EQ(typed.m_strEnteredCode, CString(u"123456"));
    EXPECT_EQ(typed.m_bAnswered.load(), 1);

    // Push is there only with the marker; Login stays disabled while the code equals it.
    Play({{u"KesvaToken Code", kPushEnabledMarker}}, {CKesvaTokenCode::IDC_LOGIN, CKesvaTokenCode::IDC_PUSH});
    CKesvaTokenCode pushed;
    pushed.SetPushMarker(kPushEnabledMarker);
    // The typed text equals the marker, so the Login press has no effect and the dialog stays open
    // for the Push press. Push ends it with its own fixed code in place of the text in the edit.
    EXPECT_EQ(pushed.DoModal(), 1);
    EXPECT_EQ(pushed.m_strEnteredCode, CString(kPushClickedCode));

    auto shown = runner_->ShownDialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, u"Get KesvaToken Code");
    EXPECT_EQ(shown[0].text, u"Enter the code");
    ASSERT_EQ(shown[0].fields.size(), 1u);
    EXPECT_TRUE(shown[0].fields[0].secret);
    EXPECT_EQ(shown[0].fields[0].value, u"");  // a secret is never recorded
    // Login is not listed here because it was disabled when the dialog was shown, while Push
    // appears thanks to the marker.
    EXPECT_EQ(shown[1].buttons, (std::vector<int>{CKesvaTokenCode::IDC_PUSH, CKesvaTokenCode::IDC_CANCEL}));
}

TEST_F(PromptDialogRuns, TheTokenPromptClosedFromAnotherThreadIsAnsweredWithoutACode) {
    runner_->Add(ScriptedRunner::WaitForClose());
    CKesvaTokenCode dialog;
    dialog.SetMessage(u"Approve on your phone");
    // The dialog is captured by reference, so the run must be over before the dialog goes out of
    // scope; run.get() below sees to that.
    auto run = std::async(std::launch::async, [&] { return dialog.DoModal(); });
    // Without this wait the cancel could come before the dialog is shown, which is a different
    // case from closing an open one.
    ASSERT_TRUE(runner_->WaitForDialogs(1));
    dialog.CancelGetTokenCode();
    EXPECT_EQ(run.get(), 2);
    // Result 2 with the answered flag at 1 marks a prompt ended from outside; a user's own cancel
    // leaves the flag at 0.
    EXPECT_EQ(dialog.m_bAnswered.load(), 1);
    EXPECT_TRUE(dialog.m_strEnteredCode.IsEmpty());
    EXPECT_EQ(dialog.Result(), 2);
    dialog.CancelGetTokenCode();  // after the run: nothing left to close
}

TEST_F(PromptDialogRuns, RsaPasswordAndProxyDialogsGiveTheirAnswers) {
    Play({{u"Answer", u"2468"}}, {CRSANewPin::IDC_OK});
    CRSANewPin pin;
    pin.SetMessage(u"Choose a new PIN");
    EXPECT_EQ(pin.DoModal(), 1);
    EXPECT_EQ(pin.m_strNewPin, CString(u"2468"));

    // A mismatch keeps the dialog open; the next press (Cancel) ends it.
    Play({{u"New Password", u"Secret1"}, {u"Confirm Password", u"Secret2"}},
         {CChangePassword::IDC_OK, CChangePassword::IDC_CANCEL});
    CChangePassword refused;
    EXPECT_EQ(refused.DoModal(), 2);
    EXPECT_TRUE(refused.m_strNewPassword.IsEmpty());

    Play({{u"New Password", u"junk"}}, {CChangePassword::IDC_SKIP});
    CChangePassword skipped;
    // Skip is pressed with one entry filled and no confirmation. It ends the dialog with 5 all the
    // same, since the comparison belongs to OK.
    skipped.SetShowSkip(1);
    EXPECT_EQ(skipped.DoModal(), 5);

    Play({{u"Username", u"alice"}, {u"Password", u"pw"}, {u"Save user name and password", u"1"}},
         {CGetProxyInfo::IDC_OK});
    CGetProxyInfo proxy;
    // The 0 starts the check box cleared; the scripted "1" ticks it, and OK carries that into
    // m_bSaveProxyCredentials.
    proxy.SetProxyServer(u"proxy1:3128", 0);
    EXPECT_EQ(proxy.DoModal(), 1);
    EXPECT_EQ(proxy.m_strProxyUserName, CString(u"alice"));
    EXPECT_EQ(proxy.m_strProxyPassword, CString(u"pw"));
    EXPECT_EQ(proxy.m_bSaveProxyCredentials, 1);
    EXPECT_EQ(runner_->ShownDialogs().back().text, u"Connecting to proxy server proxy1:3128 ...");

    Play({}, {CAskCertDlg::IDC_YES});
    CAskCertDlg question;
    EXPECT_EQ(question.DoModal(), 1);
}

// With no runner installed, DoModal returns the cancel result without waiting for input. A process
// that has no user interface therefore cannot hang on a prompt.
TEST(PromptDialogHeadless, EveryDialogEndsCancelledAtOnce) {
    standin::mfc::SetModalRunner(nullptr);
    CKesvaTokenCode token;
    EXPECT_EQ(token.DoModal(), 2);
    EXPECT_EQ(token.m_bAnswered.load(), 0);
    CRSANewPin pin;
    EXPECT_EQ(pin.DoModal(), 2);
    EXPECT_EQ(pin.m_bAnswered, 0);
    CChangePassword password;
    // Offering Skip does not change the default: the dialog still ends with 2, not 5.
    password.SetShowSkip(1);
    EXPECT_EQ(password.DoModal(), 2);
    CGetProxyInfo proxy;
    proxy.SetProxyServer(u"proxy1:3128", 1);
    EXPECT_EQ(proxy.DoModal(), 2);
    // A cancelled run leaves the save setting as the caller passed it.
    EXPECT_EQ(proxy.m_bSaveProxyCredentials, 1);
    CAskCertDlg question;
    EXPECT_EQ(question.DoModal(), 2);
}

}  // namespace
