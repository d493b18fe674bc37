// Prompts raised from several threads at once, answered from another: only one is ever pending, every
// other caller gets 5 at once, and no answer reaches a prompt that has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/tessolink/tray/gui_pipe_name.h"
#include "common/tessolink/tray/kesva_tray_html_dialog.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"

namespace {

TEST(PromptBridgeRace, OnePromptAtATimeWhileAnswersArriveFromAnotherThread) {
    standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    std::atomic<int> posts{0};
    // The handler only counts the posts and sends no reply; the answers come from the answerer
    // thread instead. It captures a local by reference, so the route must be cleared before the
    // test returns.
    standin::utilsdll::RouteMessagePipe(tessolink::tray::GuiPipeName(session),
                                        [&](const standin::utilsdll::PipeMessage&) {
                                            ++posts;
                                            return std::nullopt;
                                        });
    CKesvaTrayHTMLDialog::Init(u"VPN1", kesvavpn::SSL_USER_LOGIN, 1, 0, u"Enter the code");

    constexpr int kThreads = 6;
    constexpr int kRounds = 5;
    // Set to the full count before any thread starts, so the answerer cannot see 0 and leave
    // before the callers have begun.
    std::atomic<int> running{kThreads};
    std::atomic<int> shown{0};
    std::atomic<int> refused{0};
    std::thread answerer([&] {
        while (running > 0) {
            if (CKesvaTrayHTMLDialog::pendingUserResponse() == 1) {
                CKesvaTrayHTMLDialog::setToken(u"123456");
                CKesvaTrayHTMLDialog::signalResult(1);
            }
            // Runs on every pass, with or without a pending prompt, so that clearing stored
            // answers also races the callers.
            CKesvaTrayHTMLDialog::clearPassword();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                DWORD result = CKesvaTrayHTMLDialog::showDialog(2, nullptr, nullptr);
                // 5 means that another prompt was pending. Any other result must be the button 1
                // that the answerer signals, which shows that no stray value reached the caller.
                if (result == 5) {
                    ++refused;
                } else {
                    EXPECT_EQ(result, 1u);
                    ++shown;
                }
            }
            --running;
        });
    }
    // The callers are joined first because each shown prompt needs the answerer to end it. The
    // last caller brings running to 0, which lets the answerer finish.
    for (auto& caller : callers) caller.join();
    answerer.join();
    standin::utilsdll::ClearMessagePipe(tessolink::tray::GuiPipeName(session));

    // Each of the 6 * 5 = 30 calls ends as shown or refused; how they divide depends on
    // scheduling, so only the sum and a minimum of one shown are fixed.
    EXPECT_EQ(shown + refused, kThreads * kRounds);
    EXPECT_GE(shown.load(), 1);
    EXPECT_EQ(posts.load(), shown.load());  // a refused caller posted nothing
    EXPECT_EQ(CKesvaTrayHTMLDialog::pendingUserResponse(), 0);
}

}  // namespace
