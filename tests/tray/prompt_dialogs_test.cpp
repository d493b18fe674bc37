// The prompt dialogs' rules and results, played as a user would.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/runtime/word_wrap.h"
#include "common/tessolink/tray/ask_cert_dialog.h"
#include "common/tessolink/tray/change_password_dialog.h"
#include "common/tessolink/tray/dialog_placement.h"
#include "common/tessolink/tray/proxy_info_dialog.h"
#include "common/tessolink/tray/rsa_new_pin_dialog.h"
#include "common/tessolink/tray/token_code_dialog.h"

namespace {

// The handlers are called directly, without a modal run. The rule is a plain comparison with the
// marker: with no marker the marker is empty, so an empty edit disables Login, while under push
// approval an empty edit differs from the marker and enables it.
TEST(TokenCodeDialog, LoginIsEnabledExactlyWhenTheCodeDiffersFromTheMarker) {
    struct Case {
        const char16_t* marker;
        const char16_t* typed;
        bool enabled;
    };
    const Case cases[] = {
        {u"", u"", false},
        {u"", u"123456", true},
        {kPushEnabledMarker, u"", true},  // cleared edit under push approval
        {kPushEnabledMarker, kPushEnabledMarker, false},
        {kPushEnabledMarker, u"654321", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CStringA(CString(c.typed)).GetString()));
        CKesvaTokenCode dialog;
        // Message and marker are set before OnInitDialog, which takes them over into the controls.
        dialog.SetMessage(u"Enter the code");
        dialog.SetPushMarker(c.marker);
        dialog.OnInitDialog();
        EXPECT_FALSE(dialog.LoginEnabled());  // until the edit changes
        EXPECT_EQ(dialog.MessageText(), CString(u"Enter the code"));
        dialog.OnCodeChanged(c.typed);
        EXPECT_EQ(dialog.LoginEnabled(), c.enabled);
    }
}

TEST(TokenCodeDialog, PushApprovalShowsTheButtonAndTheCueBanner) {
    CKesvaTokenCode plain;
    plain.OnInitDialog();
    EXPECT_FALSE(plain.PushVisible());
    EXPECT_TRUE(plain.CueBanner().IsEmpty());
    plain.OnPush();  // a hidden button does nothing
    // Result 0 means that the dialog has not ended.
    EXPECT_EQ(plain.Result(), 0);

    CKesvaTokenCode push;
    push.SetPushMarker(kPushEnabledMarker);
    push.OnInitDialog();
    EXPECT_TRUE(push.PushVisible());
    EXPECT_EQ(push.CueBanner(), CString(u"Click on 'KVT Push' or enter token code"));
}

TEST(TokenCodeDialog, EachWayOutGivesItsAnswer) {
    enum class Action { Login, Push, Cancel, CancelFromOutside };
    struct Case {
        Action action;
        int answered;
        const char16_t* code;
        int result;
    };
    // The last two rows both give result 2 and no code. The answered flag tells them apart: 0 when
    // the user cancels, 1 when another thread does.
    const Case cases[] = {
        {Action::Login, 1, u"123456", 1},
        {Action::Push, 1, kPushClickedCode, 1},
        {Action::Cancel, 0, u"", 2},
        {Action::CancelFromOutside, 1, u"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        CKesvaTokenCode dialog;
        // The marker is set in each case because Push does nothing without it.
        dialog.SetPushMarker(kPushEnabledMarker);
        dialog.OnInitDialog();
        dialog.OnCodeChanged(u"123456");
        int closes = 0;
        // CancelGetTokenCode closes the window through this hook, and the close runs OnCancel. The
        // flag must still be 1 afterwards, so OnCancel must not reset it. The other ways out must
        // not call the hook, which the count checks.
        dialog.SetCloseHook([&] {
            ++closes;
            dialog.OnCancel();  // what the window's close does
        });
        switch (c.action) {
            case Action::Login: dialog.OnLogin(); break;
            case Action::Push: dialog.OnPush(); break;
            case Action::Cancel: dialog.OnCancel(); break;
            case Action::CancelFromOutside: dialog.CancelGetTokenCode(); break;
        }
        EXPECT_EQ(dialog.m_bAnswered.load(), c.answered);
        EXPECT_EQ(dialog.m_strEnteredCode, CString(c.code));
        EXPECT_EQ(dialog.Result(), c.result);
        EXPECT_EQ(closes, c.action == Action::CancelFromOutside ? 1 : 0);
        EXPECT_TRUE(dialog.CodeText().IsEmpty());  // the typed code does not outlive the window
    }
}

TEST(RsaNewPinDialog, WrapsThePromptAndAnswersOnOk) {
    CRSANewPin dialog;
    // A hundred characters are more than the wrap width of 87, so the prompt needs a break inside
    // the word as well as the one for the tag.
    std::u16string longWord(100, u'w');
    dialog.SetMessage(CString(std::u16string_view(u"New PIN<br>" + longWord)));
    dialog.OnInitDialog();
    // The expected text comes from the same wrapping function, so this checks the arguments the
    // dialog passes, not the wrapping. The check after it looks for the line break in its own
    // right.
    EXPECT_EQ(dialog.PromptBoxText(),
              CString(std::u16string_view(WordWrapText(u"New PIN<br>" + longWord, 87, true, true))));
    EXPECT_NE(dialog.PromptBoxText().Find(u"PIN\r\n"), -1);
    dialog.OnPinChanged(u"2468");
    dialog.OnOK();
    EXPECT_EQ(dialog.m_bAnswered, 1);
    EXPECT_EQ(dialog.m_strNewPin, CString(u"2468"));
    EXPECT_EQ(dialog.Result(), 1);

    CRSANewPin cancelled;
    cancelled.OnInitDialog();
    // The typed PIN must not reach m_strNewPin when the dialog is cancelled; it is copied on OK.
    cancelled.OnPinChanged(u"2468");
    cancelled.OnCancel();
    EXPECT_EQ(cancelled.m_bAnswered, 0);
    EXPECT_TRUE(cancelled.m_strNewPin.IsEmpty());
    EXPECT_EQ(cancelled.Result(), 2);
}

TEST(ChangePasswordDialog, OkNeedsTwoEqualNonEmptyEntries) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        bool ends;
    };
    // Two equal but empty entries are refused too. Case and a trailing space both count, so
    // nothing is trimmed or folded before the comparison.
    const Case cases[] = {
        {u"", u"", false},
        {u"Secret1", u"secret1", false},  // exact comparison
        {u"Secret1", u"Secret1 ", false},
        {u"Secret1", u"Secret1", true},
    };
    for (const Case& c : cases) {
        CChangePassword dialog;
        dialog.OnInitDialog();
        dialog.OnNewPasswordChanged(c.first);
        dialog.OnConfirmPasswordChanged(c.second);
        // OnOK returns whether the dialog ended. After a refusal the result stays 0, the password
        // member stays empty, and the user can try again.
        EXPECT_EQ(dialog.OnOK(), c.ends);
        EXPECT_EQ(dialog.Result(), c.ends ? 1 : 0);
        EXPECT_EQ(dialog.m_strNewPassword, CString(c.ends ? c.first : u""));
    }
}

TEST(ChangePasswordDialog, SkipOnlyWhenOfferedAndWithoutChecks) {
    // Just the value 1 offers Skip; 2 is treated like 0, not as true.
    for (int show : {0, 1, 2}) {
        CChangePassword dialog;
        dialog.SetShowSkip(show);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.SkipVisible(), show == 1);
        dialog.OnNewPasswordChanged(u"junk");
        dialog.OnConfirmPasswordChanged(u"other");
        dialog.OnSkip();
        EXPECT_EQ(dialog.Result(), show == 1 ? 5 : 0);
        EXPECT_TRUE(dialog.m_strNewPassword.IsEmpty());
        // An ended dialog keeps its first result, so a cancel after Skip leaves 5. Where Skip was
        // not offered the dialog is still open, and the cancel ends it with 2.
        dialog.OnCancel();
        EXPECT_EQ(dialog.Result(), show == 1 ? 5 : 2);
    }
}

TEST(ProxyInfoDialog, TheCheckBoxRoundTripsAndCancelKeepsTheFields) {
    // A non-zero value such as 7 ticks the box. The box is then flipped before OK, so 0 comes back
    // as 1, and both 1 and 7 come back as 0.
    for (int save : {0, 1, 7}) {
        CGetProxyInfo dialog;
        dialog.SetProxyServer(u"proxy1:3128", save);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.ServerLine(), CString(u"Connecting to proxy server proxy1:3128 ..."));
        EXPECT_EQ(dialog.SaveChecked(), save != 0);
        dialog.OnUserNameChanged(u"alice");
        dialog.OnPasswordChanged(u"pw");
        dialog.OnSaveChecked(save == 0);
        dialog.OnOK();
        EXPECT_EQ(dialog.Result(), 1);
        EXPECT_EQ(dialog.m_strProxyUserName, CString(u"alice"));
        EXPECT_EQ(dialog.m_strProxyPassword, CString(u"pw"));
        EXPECT_EQ(dialog.m_bSaveProxyCredentials, save == 0 ? 1 : 0);
    }
    CGetProxyInfo cancelled;
    // The 3 would become 0 or 1 if the box were read back. Finding 3 unchanged after the cancel
    // shows that the member was not written at all.
    cancelled.SetProxyServer(u"proxy1:3128", 3);
    cancelled.OnInitDialog();
    cancelled.OnUserNameChanged(u"alice");
    cancelled.OnSaveChecked(false);
    cancelled.OnCancel();
    EXPECT_EQ(cancelled.Result(), 2);
    EXPECT_TRUE(cancelled.m_strProxyUserName.IsEmpty());
    EXPECT_EQ(cancelled.m_bSaveProxyCredentials, 3);
}

TEST(AskCertDialog, YesIsOkAndNoIsCancel) {
    CAskCertDlg yes;
    yes.OnYes();
    EXPECT_EQ(yes.Result(), 1);
    CAskCertDlg no;
    no.OnNo();
    EXPECT_EQ(no.Result(), 2);
}

TEST(DialogPlacement, BottomRightInsideTheScreen) {
    using tessolink::tray::DesktopRect;
    struct Case {
        const char* name;
        DesktopRect desktop;
        LONG screenWidth, screenHeight, width, height;
        LONG x, y;
    };
    // The corner starts 5 pixels in from the desktop's right and bottom edges: 1920 - 400 - 5 =
    // 1515 and 1080 - 300 - 5 = 775. A negative value becomes 0, and then a window reaching past
    // the screen is moved back to its edge without the margin. The order matters: for width 2000,
    // -85 becomes 0 and then 1920 - 2000 = -80. For the desktop on the right, 3435 becomes 1920 -
    // 400 = 1520.
    const Case cases[] = {
        {"normal screen", {0, 0, 1920, 1080}, 1920, 1080, 400, 300, 1515, 775},
        {"window wider than the screen", {0, 0, 1920, 1080}, 1920, 1080, 2000, 300, -80, 775},
        {"window taller than the screen", {0, 0, 800, 600}, 800, 600, 300, 700, 495, -100},
        {"desktop right of the origin", {1920, 0, 3840, 1080}, 1920, 1080, 400, 300, 1520, 775},
        {"desktop left of the origin", {-1920, -100, 0, 200}, 1920, 1080, 400, 300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto position =
            tessolink::tray::PlaceBottomRight(c.desktop, c.screenWidth, c.screenHeight, c.width, c.height);
        EXPECT_EQ(position.x, c.x);
        EXPECT_EQ(position.y, c.y);
    }
}

}  // namespace
