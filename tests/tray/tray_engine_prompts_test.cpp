// The tray engine's prompts on each road: through the GUI double in another process, through the
// scripted dialogs, or not at all, by the connection's request source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tessolink/tray/change_password_dialog.h"
#include "common/tessolink/tray/proxy_info_dialog.h"
#include "common/tessolink/tray/rsa_new_pin_dialog.h"
#include "common/tessolink/tray/token_code_dialog.h"
#include "tests/tray/tray_engine_fixture.h"

namespace traytest {
namespace {

using peers::gui::GuiAnswer;
using standin::mfc::ScriptedRunner;

// Drives the engine's prompt calls and checks what comes back to the caller on each road. A test
// first prepares the answer, in the GUI double or in the scripted runner, because the engine call
// returns only once the prompt has ended. It then compares the result, the in/out arguments, and
// the prompts and dialogs that were recorded. Arguments start with marker values such as 77, 9 or
// "old", so that an untouched argument can be told from one the engine wrote.
GuiAnswer Answer(uint32_t button, std::u16string token = u"", std::u16string user = u"", std::u16string password = u"",
                 int save = 0) {
    return GuiAnswer{button, std::move(token), std::move(user), std::move(password), save};
}

// The bridge's getters are static, so an answer left behind would outlive the prompt and still be
// readable by the next one.
void ExpectBridgeHoldsNoAnswer() {
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getToken()), u"");
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getUsername()), u"");
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getPassword()), u"");
}

TEST_F(TrayEngineTest, TheDefaultSourceAsksEveryPromptThroughTheGuiAndWipesTheAnswerFromTheBridge) {
    // No request source is set in this test, so it also pins which road a newly built engine
    // takes.
    StartGui();
    struct Case {
        const char* name;
        DWORD id;
        std::u16string text;
        std::u16string callerText;
        GuiAnswer answer;
        std::function<void(TestTrayEngine&)> ask;
    };
    // The asking function of each case checks its own return values; the loop below checks what
    // the GUI was shown.
    const Case cases[] = {
        {"rsa new pin", 3, u"Choose a PIN", u"", Answer(1, u"4321"),
         [](TestTrayEngine& engine) {
             CString pin;
             EXPECT_EQ(engine.GetRSANewPin(u"Choose a PIN", pin, u"VPN1"), 1);
             EXPECT_EQ(pin, CString(u"4321"));
         }},
        {"new password", 4, u"Your password expired", u"", Answer(1, u"N3w-secret"),
         [](TestTrayEngine& engine) {
             CString password(u"old");
             int skipped = 9;
             // With skipping not allowed the engine asks with dialog 4 and must overwrite the 9
             // with 0.
             EXPECT_EQ(engine.GetNewPin(u"Your password expired", password, u"VPN1", 0, &skipped), 1);
             EXPECT_EQ(password, CString(u"N3w-secret"));
             EXPECT_EQ(skipped, 0);
         }},
        {"proxy", 6, u"Connection to proxy server: proxy.test:3128", u"", Answer(1, u"", u"puser", u"p-secret", 1),
         [](TestTrayEngine& engine) {
             CString user, password;
             int save = 0;
             // The caller passes only the server; the engine puts the "Connection to proxy server:
             // " text in front of it.
             EXPECT_EQ(engine.GetProxyAuthenticationInformation(user, password, u"proxy.test:3128", save, u"VPN1"), 1);
             EXPECT_EQ(user, CString(u"puser"));
             EXPECT_EQ(password, CString(u"p-secret"));
             EXPECT_EQ(save, 1);
         }},
        {"token", 2, u"Enter the code", kPushEnabledMarker, Answer(1, u"123456"),
         [](TestTrayEngine& engine) {
             // The code argument works both ways: the marker goes in and reaches the GUI as the
             // caller text, and the typed code comes out in its place.
             CString code(kPushEnabledMarker);
             DWORD button = 0;
             EXPECT_EQ(engine.GetTokenCode(u"Enter the code", code, &button, u"VPN1"), 1);
             EXPECT_EQ(code, CString(u"123456"));
             EXPECT_EQ(button, 1u);
         }},
    };
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui_->AnswerAfter(20, c.answer);
        c.ask(engine_);
        // The double keeps its prompts across the cases, so the awaited total grows by one each
        // time and the last entry belongs to this case.
        ASSERT_TRUE(gui_->WaitForPrompts(++shown));
        const peers::gui::DecodedPrompt prompt = gui_->Prompts().back();
        EXPECT_EQ(prompt.dialogId, c.id);
        EXPECT_EQ(prompt.text, c.text);
        EXPECT_EQ(prompt.callerText, c.callerText);
        EXPECT_EQ(prompt.connectionName, u"VPN1");
        EXPECT_EQ(prompt.vpnType, 0u);
        EXPECT_EQ(prompt.policyServer, 0u);
        ExpectBridgeHoldsNoAnswer();
    }
    EXPECT_TRUE(runner_->ShownDialogs().empty());
}

TEST_F(TrayEngineTest, TheRequestSourceChoosesTheRoad) {
    StartGui();
    // Set once before the loop, this answer serves all four sources that go to the GUI.
    gui_->AnswerAfter(20, Answer(1, u"from-gui"));
    struct Case {
        DWORD source;
        int result;
        const char16_t* code;
        DWORD button;
        bool gui;
        bool dialog;
    };
    // Source 0 opens the engine's own dialog and 2 to 5 ask the GUI. The others show nothing,
    // return 0 and leave code and button as they were; 0xFFFFFFFF checks that a value far out of
    // range is refused as well.
    const Case cases[] = {
        {0, 1, u"from-dialog", 77, false, true},
        {1, 0, u"marker", 77, false, false},
        {2, 1, u"from-gui", 1, true, false},
        {3, 1, u"from-gui", 1, true, false},
        {4, 1, u"from-gui", 1, true, false},
        {5, 1, u"from-gui", 1, true, false},
        {6, 0, u"marker", 77, false, false},
        {0xFFFFFFFFu, 0, u"marker", 77, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Both lists grow over the whole test, so each case is judged by the difference from these
        // counts.
        const size_t guiBefore = gui_->Prompts().size();
        const size_t dialogsBefore = runner_->ShownDialogs().size();
        if (c.dialog) {
            runner_->Add(ScriptedRunner::Step{{{u"KesvaToken Code", u"from-dialog"}}, {CKesvaTokenCode::IDC_LOGIN}, false});
        }
        engine_.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(c.source));
        CString code(u"marker");
        DWORD button = 77;
        EXPECT_EQ(engine_.GetTokenCode(u"Enter the code", code, &button, u"VPN1"), c.result);
        EXPECT_EQ(code, CString(c.code));
        EXPECT_EQ(button, c.button);
        // The GUI double records prompts in another process, so the count is awaited before it is
        // compared exactly.
        if (c.gui) {
            ASSERT_TRUE(gui_->WaitForPrompts(guiBefore + 1));
        }
        EXPECT_EQ(gui_->Prompts().size(), guiBefore + (c.gui ? 1 : 0));
        EXPECT_EQ(runner_->ShownDialogs().size(), dialogsBefore + (c.dialog ? 1 : 0));
    }
}

TEST_F(TrayEngineTest, EachPromptThroughTheOwnDialogs) {
    engine_.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(0));
    // The runner plays its steps in the order they were added, so the engine calls below must keep
    // the same order: PIN, password, proxy, token, then the closed PIN prompt.
    runner_->Add(ScriptedRunner::Step{{{u"Answer", u"8642"}}, {CRSANewPin::IDC_OK}, false});
    runner_->Add(ScriptedRunner::Step{{{u"New Password", u"N3w"}, {u"Confirm Password", u"N3w"}},
                                      {CChangePassword::IDC_OK}, false});
    // The "1" ticks the save box, which comes back as save = 1 from the proxy call.
    runner_->Add(ScriptedRunner::Step{{{u"Username", u"puser"}, {u"Password", u"p-secret"},
                                       {u"Save user name and password", u"1"}},
                                      {CGetProxyInfo::IDC_OK}, false});
    runner_->Add(ScriptedRunner::Step{{{u"KesvaToken Code", u"555111"}}, {CKesvaTokenCode::IDC_LOGIN}, false});
    runner_->Add(ScriptedRunner::Closed());  // the RSA prompt closed: unanswered

    CString pin(u"stale");
    EXPECT_EQ(engine_.GetRSANewPin(u"Choose a PIN", pin, u"VPN1"), 1);
    EXPECT_EQ(pin, CString(u"8642"));
    CString password;
    int skipped = 9;
    EXPECT_EQ(engine_.GetNewPin(u"Expired", password, u"VPN1", 0, &skipped), 1);
    EXPECT_EQ(password, CString(u"N3w"));
    EXPECT_EQ(skipped, 0);
    CString user, proxyPassword;
    int save = 0;
    EXPECT_EQ(engine_.GetProxyAuthenticationInformation(user, proxyPassword, u"proxy.test:3128", save, u"VPN1"), 1);
    EXPECT_EQ(user, CString(u"puser"));
    EXPECT_EQ(proxyPassword, CString(u"p-secret"));
    EXPECT_EQ(save, 1);
    // This text is not the push marker, so the dialog runs as an ordinary token prompt that needs
    // a typed code.
    CString code(u"no push");
    DWORD button = 77;
    EXPECT_EQ(engine_.GetTokenCode(u"Enter the code", code, &button, u"VPN1"), 1);
    EXPECT_EQ(code, CString(u"555111"));
    EXPECT_EQ(button, 77u) << "the dialog road leaves the button alone";
    // The variable still holds 8642 from the first call, which makes the emptying visible.
    EXPECT_EQ(engine_.GetRSANewPin(u"Choose a PIN", pin, u"VPN1"), 0);
    EXPECT_EQ(pin, CString(u"")) << "emptied before the dialog, not set by a closed one";

    const auto shown = runner_->ShownDialogs();
    // Four answered dialogs and the closed one; the assertion also protects the indexing that
    // follows.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].kind, u"RsaNewPin");
    EXPECT_EQ(shown[1].kind, u"ChangePassword");
    EXPECT_EQ(shown[2].kind, u"ProxyInfo");
    EXPECT_EQ(shown[3].kind, u"TokenCode");
    EXPECT_EQ(shown[3].text, u"Enter the code");
}

TEST_F(TrayEngineTest, ASkipCountsOnlyWhenItWasOffered) {
    StartGui();
    struct Case {
        int allowSkip;
        uint32_t answer;
        DWORD id;
        int result;
        int skipped;
        const char16_t* password;
    };
    // Allowing a skip changes the dialog from 4 to 5. Answer 5 then returns 1 with skipped set and
    // the password kept, while the same answer to dialog 4 returns 0.
    const Case cases[] = {
        {1, 5, 5, 1, 1, u"old"},        // skipped: the password stays
        {0, 5, 4, 0, 0, u"old"},        // a 5 without Skip on offer: the bridge was busy
        {1, 1, 5, 1, 0, u"N3w"},
        {0, 2, 4, 0, 0, u"old"},
    };
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowSkip << " " << c.answer);
        gui_->AnswerAfter(20, Answer(c.answer, c.answer == 1 ? u"N3w" : u""));
        CString password(u"old");
        // The 9 must be overwritten in every case, including those where the call returns 0.
        int skipped = 9;
        EXPECT_EQ(engine_.GetNewPin(u"Expired", password, u"VPN1", c.allowSkip, &skipped), c.result);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(password, CString(c.password));
        ASSERT_TRUE(gui_->WaitForPrompts(++shown));
        EXPECT_EQ(gui_->Prompts().back().dialogId, c.id);
    }

    engine_.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(0));
    // The dialog road has to report a skip just as the GUI road does: result 1, skipped 1 and the
    // old password kept.
    runner_->Add(ScriptedRunner::Press(CChangePassword::IDC_SKIP));
    CString password(u"old");
    int skipped = 0;
    EXPECT_EQ(engine_.GetNewPin(u"Expired", password, u"VPN1", 1, &skipped), 1);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(password, CString(u"old"));
}

TEST_F(TrayEngineTest, TheProxyCancelFlagFollowsEveryProxyPrompt) {
    StartGui();
    CString user, password;
    int save = 0;
    // Button 2 ends the prompt without an answer: the call returns 0 and the cancel flag goes up.
    gui_->AnswerAfter(20, Answer(2));
    EXPECT_EQ(engine_.GetProxyAuthenticationInformation(user, password, u"proxy.test", save, u"VPN1"), 0);
    EXPECT_EQ(engine_.IsProxyAuthDlgCancelClicked(), 1);
    gui_->AnswerAfter(20, Answer(1, u"", u"puser", u"p-secret"));
    EXPECT_EQ(engine_.GetProxyAuthenticationInformation(user, password, u"proxy.test", save, u"VPN1"), 1);
    // The flag was still 1 from the cancelled prompt; an answered prompt has to clear it without
    // help from the caller.
    EXPECT_EQ(engine_.IsProxyAuthDlgCancelClicked(), 0);

    // Source 1 has no road to the user, so the call fails without a prompt and still raises the
    // flag.
    engine_.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(1));
    EXPECT_EQ(engine_.GetProxyAuthenticationInformation(user, password, u"proxy.test", save, u"VPN1"), 0);
    EXPECT_EQ(engine_.IsProxyAuthDlgCancelClicked(), 1) << "no prompt shown counts as not answered";
    engine_.SetProxyAuthDlgCancelClicked(0);
    EXPECT_EQ(engine_.IsProxyAuthDlgCancelClicked(), 0);
}

}  // namespace
}  // namespace traytest
