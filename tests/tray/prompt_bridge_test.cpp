// The prompt bridge end to end: the record and the JSON copy the GUI gets for each prompt, the answers
// the host feeds back, and every way a wait ends.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "common/tessolink/tray/gui_pipe_name.h"
#include "common/tessolink/tray/prompt_bridge_state.h"
#include "common/tessolink/tray/token_code_dialog.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process_create.h"
#include "platform/win32/system_time.h"
#include "tests/tray/prompt_bridge_fixture.h"

namespace traytest {
namespace {

using peers::gui::GuiAnswer;

// The path is quoted because it holds a space. Tests compare the whole command line with it, so
// the quotes count, and switches are expected after the closing quote.
const std::u16string kGuiProgram = u"\"C:\\Program Files\\Talmora\\KesvaClient\\KesvaClient.exe\"";

// Sets just the button and the token. A test that needs a user name, password or save flag fills
// them in on the returned value, as the proxy test does.
GuiAnswer Answer(uint32_t button, std::u16string token = u"") {
    GuiAnswer answer;
    answer.button = button;
    answer.token = std::move(token);
    return answer;
}

// showDialog blocks until its wait ends, so it gets a thread of its own and the test can act
// meanwhile. The handle is captured by value, so the caller must keep the event open until the
// future is ready. The future's destructor also waits for the call, so a test that leaves early
// still blocks until the prompt has ended.
std::future<DWORD> ShowInBackground(DWORD id, HANDLE extraEvent = nullptr) {
    return std::async(std::launch::async, [=] { return CKesvaTrayHTMLDialog::showDialog(id, extraEvent, nullptr); });
}

TEST_F(PromptBridgeTest, EachPromptReachesTheGuiAndComesBackAnswered) {
    StartGui();
    struct Case {
        DWORD id;
        uint32_t message;
    };
    // Ids 1 and 9 share message 0x674 and are the two login prompts; the other ids here each have
    // a message of their own.
    const Case cases[] = {{1, 0x674}, {2, 0x675}, {3, 0x678}, {4, 0x679}, {5, 0x67A}, {6, 0x67B}, {9, 0x674}};
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const bool login = c.message == 0x674;
        // Login prompts use the Init overload that takes a user name and a certificate, the others
        // the one that takes a message text. The fields of the other kind must then arrive empty,
        // which also shows that nothing is left over from the round before.
        if (login) {
            CKesvaTrayHTMLDialog::Init(u"VPN1", u"DOM\\user", u"CN=client", 1, 1, kesvavpn::SSL_USER_LOGIN, 1, 0);
        } else {
            CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 1, u"Line one\r\nsays \"hi\"");
        }
        // Each round gets its own token, "code-1" up to "code-9", so an answer left from an
        // earlier round cannot pass for this one. The character arithmetic works because the ids
        // have one digit.
        std::u16string token = u"code-" + std::u16string(1, static_cast<char16_t>(u'0' + c.id));
        // The answer is arranged before the call, since showDialog blocks this thread until it
        // comes.
        gui_->AnswerAfter(20, Answer(1, token));
        // The marker is handed over with each id, yet it must reach the GUI with id 2 alone; see
        // the callerText check below.
        std::u16string marker = kPushEnabledMarker;
        EXPECT_EQ(CKesvaTrayHTMLDialog::showDialog(c.id, nullptr, marker.data()), 1u);
        EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getToken()), token);
        EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 0);

        // The GUI's list grows over the whole loop, so the count to wait for rises by one per
        // round and the last entry is this round's prompt.
        ASSERT_TRUE(gui_->WaitForPrompts(++shown));
        const peers::gui::DecodedPrompt prompt = gui_->Prompts().back();
        EXPECT_EQ(prompt.message, c.message);
        EXPECT_EQ(prompt.dialogId, c.id);
        EXPECT_EQ(prompt.size, 84680u);
        EXPECT_TRUE(prompt.reservedZero);
        EXPECT_TRUE(prompt.textsTerminated);
        EXPECT_EQ(prompt.connectionName, u"VPN1");
        EXPECT_EQ(prompt.username, login ? u"DOM\\\\user" : u"");
        EXPECT_EQ(prompt.certificate, login ? u"CN=client" : u"");
        // Carriage return and line feed each become one space, hence the two spaces after "one",
        // and double quotes become single ones. The text can then stand inside a JSON string
        // without escapes.
        EXPECT_EQ(prompt.text, login ? u"" : u"Line one  says 'hi'");
        EXPECT_EQ(prompt.callerText, c.id == 2 ? kPushEnabledMarker : u"");
        // Ids 2 to 6 are set up with identical Init arguments, so a flag set for 2 and 3 alone
        // shows that it depends on the id as well.
        EXPECT_EQ(prompt.needToken, c.id == 2 || c.id == 3 ? 1u : 0u);
        EXPECT_EQ(prompt.authPrompt, login ? 1u : 0u);

        std::string json = ConnectionData();
        // rfind with position 0 matches only at the start, so the message number must be the first
        // member. It is written in decimal: 0x674 appears as 1652.
        EXPECT_EQ(json.rfind("{\"dwMsg\":" + std::to_string(c.message) + ",", 0), 0u) << json;
        // The user name travels in the record but must stay out of the JSON copy.
        EXPECT_EQ(json.find("DOM"), std::string::npos);
        if (!login) {
            EXPECT_NE(json.find("\"szMessage\":\"Line one  says 'hi'\""), std::string::npos) << json;
        }
    }
    // The GUI is started for every prompt, detached, in the install folder; none is installed here.
    auto starts = standin::process_control::CreatedProcesses();
    // The list is not cleared between rounds, so it holds one start per case, seven in all.
    ASSERT_EQ(starts.size(), std::size(cases));
    for (const auto& start : starts) {
        EXPECT_EQ(start.commandLine, kGuiProgram);
        EXPECT_EQ(start.currentDirectory, u"C:\\Program Files\\Talmora\\KesvaClient");
        EXPECT_EQ(start.creationFlags, DETACHED_PROCESS);
    }
    // A failed start is traced but does not end the prompt: each call above still returned the
    // button of the GUI that was already running.
    EXPECT_NE(TraceText().find("gui failed to start"), std::string::npos);
}

TEST_F(PromptBridgeTest, OnlyTheAzureLoginPromptGetsTheAutoLoginSwitches) {
    StartGui();
    // Set once, this answer serves all four prompts of the loop; button 2 is what each call then
    // returns.
    gui_->AnswerAfter(0, Answer(2));
    struct Case {
        DWORD id;
        kesvavpn::VPNType type;
        const char16_t* switches;
    };
    // The first case has both the id and the type that are needed. The second changes just the
    // type, the last two just the id, and each change must remove the switches. The spaces around
    // and between the switches are part of the exact comparison.
    const Case cases[] = {{1, kesvavpn::SSL_AZURE_AUTOLOGIN, u" --auto_login  --vpn_type=4 "},
                          {1, kesvavpn::SSL_USER_LOGIN, u""},
                          {2, kesvavpn::SSL_AZURE_AUTOLOGIN, u""},
                          {7, kesvavpn::SSL_AZURE_AUTOLOGIN, u""}};
    for (const Case& c : cases) {
        // Cleared in each round so that the single start found afterwards belongs to this case.
        standin::process_control::ClearCreatedProcesses();
        CKesvaTrayHTMLDialog::Init(u"VPN1", u"user", u"", 1, 0, c.type, 0, 0);
        EXPECT_EQ(CKesvaTrayHTMLDialog::showDialog(c.id, nullptr, nullptr), 2u);
        auto starts = standin::process_control::CreatedProcesses();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].commandLine, kGuiProgram + c.switches);
    }
}

TEST_F(PromptBridgeTest, ProxyCredentialsComeBackThroughTheSettersAndThePasswordIsWiped) {
    StartGui();
    GuiAnswer answer = Answer(1);
    answer.username = u"alice";
    answer.password = u"Pa55word";
    answer.save = 1;
    gui_->AnswerAfter(10, answer);
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 0, 0, u"Connection to proxy server: proxy1:3128");
    EXPECT_EQ(CKesvaTrayHTMLDialog::showDialog(6, nullptr, nullptr), 1u);
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getUsername()), u"alice");
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getPassword()), u"Pa55word");
    EXPECT_EQ(CKesvaTrayHTMLDialog::getSaveCredentials(), 1);
    // The copy is compared as a whole, so an added, dropped or reordered member fails here. 1659
    // is 0x67B, the message of id 6. Neither the user name nor the password from the answer
    // appears in it.
    EXPECT_EQ(ConnectionData(),
              "{\"dwMsg\":1659,\"bAuthPrompt\":false,\"bCertPrompt\":false,\"bNeedToken\":false,\"bPolicyServer\":false,"
              "\"bSavePwd\":false,\"dwVpnType\":0,\"szCertificate\":\"\",\"szConnectionName\":\"VPN1\","
              "\"szMessage\":\"Connection to proxy server: proxy1:3128\"}");

    CKesvaTrayHTMLDialog::setVPNCookie(u"cookie");
    CKesvaTrayHTMLDialog::clearPassword();
    const tessolink::tray::PromptBridgeTexts* texts = tessolink::tray::BridgeTexts();
    // The wipe overwrites the characters in place and keeps the length: "Pa55word" leaves eight
    // zero characters and "cookie" six. Comparing with an empty string would fail.
    EXPECT_EQ(texts->m_strPassword, SecureWString(std::u16string(8, u'\0')));
    EXPECT_EQ(texts->m_strVPNCookie, SecureWString(std::u16string(6, u'\0')));
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getUsername()), u"alice");  // not a secret of clearPassword

    // This wipe goes further than clearPassword: the user name is emptied too.
    tessolink::tray::WipePromptAnswers();
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getUsername()), u"");
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getPassword()), u"");
    EXPECT_EQ(std::u16string(CKesvaTrayHTMLDialog::getToken()), u"");
}

TEST_F(PromptBridgeTest, AnUnansweredPromptEndsAsCancelledWhenTheGuiGoes) {
    StartGui();
    gui_->Never();
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 0, u"Enter the code");
    // Init alone does not make a prompt pending; that starts with showDialog.
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 0);
    auto shown = ShowInBackground(2);
    // The prompt must have reached the GUI before the pending state is checked, or the background
    // thread might not have got that far.
    ASSERT_TRUE(gui_->WaitForPrompts(1));
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 1);
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingTunnelConnectionName(), u"VPN1");
    gui_->VanishNow();
    ASSERT_TRUE(gui_->WaitForGone());
    // A vanished GUI gives the same result as the cancel button, 2, so a caller cannot tell them
    // apart by the value; the trace line below does.
    EXPECT_EQ(shown.get(), 2u);
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 0);
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingTunnelConnectionName(), u"");
    EXPECT_NE(TraceText().find("GUI is not there for some reason, unblock the KesvaTray or KesvaSSLVPNsys"),
              std::string::npos);
}

TEST_F(PromptBridgeTest, TheCallersEventEndsTheWaitWithTheAnswerSoFar) {
    StartGui();
    gui_->Never();
    HANDLE extra = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set before: the prompt resets it
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 0, u"Enter the code");
    auto shown = ShowInBackground(2, extra);
    // The event may be set only after the prompt has reset it. Set any earlier, the signal could
    // be wiped by that reset and the wait would go on.
    ASSERT_TRUE(gui_->WaitForPrompts(1));
    ASSERT_TRUE(SetEvent(extra));
    // No button was pressed, so the result is still 0, which differs from the 2 of a cancelled
    // prompt.
    EXPECT_EQ(shown.get(), 0u);
    // Closed after get() has returned, because the background thread waits on this handle until
    // then.
    CloseHandle(extra);
}

TEST_F(PromptBridgeTest, ASecondPromptWhileOneIsPendingGetsFiveAndShowsNothing) {
    StartGui();
    gui_->Never();
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 0, u"first");
    auto first = ShowInBackground(2);
    ASSERT_TRUE(gui_->WaitForPrompts(1));
    // Called on this thread, since a refused prompt returns at once. The refusal must leave the
    // first prompt as it was: still pending, and answerable below.
    EXPECT_EQ(CKesvaTrayHTMLDialog::showDialog(4, nullptr, nullptr), 5u);
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 1);
    // The token goes in before the signal, because signalResult releases the waiting thread, which
    // may return straight away.
    CKesvaTrayHTMLDialog::setToken(u"654321");
    CKesvaTrayHTMLDialog::signalResult(1);
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 0);  // answered, though not yet taken
    EXPECT_EQ(first.get(), 1u);
    EXPECT_EQ(gui_->Prompts().size(), 1u);
    EXPECT_EQ(standin::process_control::CreatedProcesses().size(), 1u);
}

TEST_F(PromptBridgeTest, AnIpsecPromptEndsWhenTheTunnelComesUp) {
    // The clock stands until the tunnel is up, so the prompt's checks cannot run out first.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    StartGui();
    gui_->Never();
    // The flag is static and outlives a test, so it is cleared here to make the 1 expected at the
    // end mean something.
    CKesvaTrayHTMLDialog::m_bIsApprovalTriggered = 0;
    CKesvaTrayHTMLDialog::Init(u"Office IPsec", kesvavpn::IPSEC_VPN, 1, 0, u"Approve the sign-in");
    auto shown = ShowInBackground(2);
    ASSERT_TRUE(gui_->WaitForPrompts(1));
    // The bridge reads the tunnel's state before the change only after its post has reached the GUI:
    // the tunnel comes up once it waits, so the change is one it can see.
    for (int i = 0; i < 2000 && TraceText().find("prev_st=") == std::string::npos; ++i) {
        // Up to 2000 rounds of 5 ms give the trace line about ten seconds of real time to appear.
        // The assertion after the loop tells a timeout from success.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(TraceText().find("prev_st="), std::string::npos);
    ASSERT_TRUE(standin::utilsdll::SetTunnelState(u"Office IPsec", 2));
    // Each round lets the bridge settle into a wait on the manual clock, for at most 100 ms, and
    // then moves that clock on by one second, so its next check comes due. The future is polled in
    // real time, which the manual clock does not affect.
    while (shown.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        standin::clock::WaitForPendingDeadlines(1, std::chrono::milliseconds(100));
        standin::clock::Advance(1000);
    }
    // The tunnel's change counts as approval: the result is 1 although the GUI never answered.
    EXPECT_EQ(shown.get(), 1u);
    EXPECT_EQ(CKesvaTrayHTMLDialog::m_bIsApprovalTriggered, 1);
    EXPECT_NE(TraceText().find("ipsec tunnel up Office IPsec"), std::string::npos);
}

TEST_F(PromptBridgeTest, AnIpsecPromptGivesUpAfterItsChecks) {
    StartGui();
    gui_->Never();
    ASSERT_TRUE(standin::utilsdll::SetTunnelState(u"Office IPsec", 2));  // up before: no change to see
    CKesvaTrayHTMLDialog::Init(u"Office IPsec", kesvavpn::IPSEC_VPN, 1, 0, u"Approve the sign-in");
    // The prompt looks for a change to the up state, not for the state itself, so a tunnel that
    // was up beforehand runs through all the checks and ends with 0.
    EXPECT_EQ(CKesvaTrayHTMLDialog::showDialog(2, nullptr, nullptr), 0u);
    EXPECT_EQ(CKesvaTrayHTMLDialog::m_bIsApprovalTriggered, 0);
    std::string trace = TraceText();
    EXPECT_NE(trace.find("no signal result"), std::string::npos);
    size_t checks = 0;
    // Counts the trace lines, one per status check; searching on from at + 1 moves past the match
    // just found.
    for (size_t at = trace.find("ipsec vpn_get_tunnel_status"); at != std::string::npos;
         at = trace.find("ipsec vpn_get_tunnel_status", at + 1)) {
        ++checks;
    }
    EXPECT_EQ(checks, 120u);
}

TEST_F(PromptBridgeTest, InShadowModeThePromptGoesToTheSessionsUser) {
    const std::string user = standin::identity::ProcessSid();
    ASSERT_TRUE(standin::identity::control::AddSession(5, user, false));
    // Set before StartGui so that the GUI belongs to session 5, the one the prompt is sent to.
    session_ = 5;
    StartGui();
    gui_->AnswerAfter(10, Answer(1, u"111222"));
    CKesvaTrayHTMLDialog::setShadowMode(1, 5);
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 0, u"Enter the code");
    standin::utilsdll::ClearLaunchedProcesses();
    EXPECT_EQ(CKesvaTrayHTMLDialog::showDialog(2, nullptr, nullptr), 1u);
    // Shadow mode is static state, so it is switched off again before the checks, where a failing
    // assertion could leave the test early.
    CKesvaTrayHTMLDialog::setShadowMode(0, 0);
    auto launches = standin::utilsdll::LaunchedProcesses();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].session, 5u);
    EXPECT_EQ(launches[0].commandLine, kGuiProgram);
    // The GUI must be started through the session launch alone; an ordinary process start would
    // show up in this list.
    EXPECT_TRUE(standin::process_control::CreatedProcesses().empty());
    EXPECT_NE(ConnectionData().find("\"dwMsg\":1653"), std::string::npos);
}

TEST_F(PromptBridgeTest, TheConnectingStatusReachesTheGui) {
    StartGui();
    // A status needs no Init and no pending prompt. Posting returns 0 on success, but the GUI
    // receives it on its own time, hence the wait before the list is read.
    EXPECT_EQ(tessolink::tray::PostConnectingStatusToGui(session_, 30), 0);
    ASSERT_TRUE(gui_->WaitForStatuses(1));
    EXPECT_EQ(gui_->Statuses(), std::vector<uint32_t>{30});
}

TEST_F(PromptBridgeTest, CsTraceWritesTheFormattedTextVerbatim) {
    csTrace(u"%s is %d%% done", u"prompt", 50);
    // The argument itself holds a "%d". It must come out unchanged, which fails if the finished
    // text is used as a format a second time.
    csTrace(u"%s", u"100%d literal");
    csTrace(nullptr);
    std::string trace = TraceText();
    EXPECT_NE(trace.find("prompt is 50% done"), std::string::npos);
    EXPECT_NE(trace.find("100%d literal"), std::string::npos);
}

}  // namespace
}  // namespace traytest

namespace traytest {
namespace {

TEST_F(PromptBridgeTest, AGuiThatNeverAnswersEndsAsCancelledAfterTheAnswerTime) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    StartGui();
    gui_->Never();
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 0, u"Enter the code");
    // Taken from the manual clock, as is the reading at the end, so the 300 seconds are simulated
    // and the test need not last that long.
    const ULONGLONG start = GetTickCount64();
    auto shown = ShowInBackground(2);
    // A zero timeout just polls the future. Each round then waits briefly for a sleeper on the
    // clock and adds 1000 ms, so it takes at least 300 steps to reach the limit.
    while (shown.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        standin::clock::WaitForPendingDeadlines(1, std::chrono::milliseconds(50));
        standin::clock::Advance(1000);
    }
    EXPECT_EQ(shown.get(), 2u);
    // At least, not exactly, 300000 ms: the clock moves in whole seconds and may take a further
    // step before the background call has returned.
    EXPECT_GE(GetTickCount64() - start, 300000u);
    EXPECT_EQ(gui_->Prompts().size(), 1u);  // the GUI was there all along
    EXPECT_NE(TraceText().find("no answer in 300 s, the prompt counts as cancelled"), std::string::npos);
}

}  // namespace
}  // namespace traytest
