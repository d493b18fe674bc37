// The push thread's approval against the token dialog as it is made, opened, run and replaced: whenever
// the approval comes, the prompt of its generation ends, and no cancel touches a deleted dialog.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "common/tessolink/tray/kesva_tray_sslvpn.h"
#include "common/tessolink/tray/token_code_dialog.h"
#include "platform/mfc/dialog_runner.h"

namespace {

class PushEngine : public CKesvaTraySslvpn {
public:
    void NextPushGeneration() { ++m_dwKvtPushGeneration; }
};

TEST(TrayEngineTokenCancelRace, AnApprovalAtAnyMomentEndsThePromptOfItsGeneration) {
    auto runner = std::make_shared<standin::mfc::ScriptedRunner>();
    standin::mfc::SetModalRunner(runner);
    PushEngine engine;
    engine.SetConnectionRequestSource(static_cast<kesvavpn::VPNInitiatorType>(0));
    for (int round = 0; round < 200; ++round) {
        runner->Add(standin::mfc::ScriptedRunner::WaitForClose());
        engine.NextPushGeneration();
        std::thread push([&engine, round] {
            for (int i = 0; i < round % 7; ++i) std::this_thread::yield();
            engine.CancelGetTokenCode();
        });
        CString code(kPushEnabledMarker);
        EXPECT_EQ(engine.GetTokenCode(u"Enter the code", code, nullptr, u"VPN1"), 1) << round;
        EXPECT_TRUE(code.IsEmpty());
        push.join();
    }
    standin::mfc::SetModalRunner(nullptr);
}

}  // namespace
