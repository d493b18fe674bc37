// The token prompt cancelled from another thread, again and again, also while its run is starting or
// ending: the run always ends, and a cancel never touches a finished one.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common/tessolink/tray/token_code_dialog.h"
#include "platform/mfc/dialog_runner.h"

namespace {

TEST(TokenDialogCloseRace, CancelsFromAnotherThreadEndEveryRun) {
    auto runner = std::make_shared<standin::mfc::ScriptedRunner>();
    standin::mfc::SetModalRunner(runner);
    for (int round = 0; round < 50; ++round) {
        runner->Add(standin::mfc::ScriptedRunner::WaitForClose());
        CKesvaTokenCode dialog;
        std::thread canceller([&] {
            // Cancels until the run has started and been closed.
            while (runner->ShownDialogs().size() < static_cast<size_t>(round + 1)) {
                dialog.CancelGetTokenCode();
                std::this_thread::yield();
            }
        });
        EXPECT_EQ(dialog.DoModal(), 2);
        canceller.join();
        EXPECT_EQ(dialog.m_bAnswered.load(), 1);
        EXPECT_TRUE(dialog.m_strEnteredCode.IsEmpty());
    }
    standin::mfc::SetModalRunner(nullptr);
}

}  // namespace
