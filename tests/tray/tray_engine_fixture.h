// The tray engine under test: its protected fields opened, the GUI double of this process's session and
// the scripted dialog runner at hand, and the push generation moved as the token pages move it.
#pragma once

#include <future>
#include <memory>

#include "common/tessolink/tray/kesva_tray_sslvpn.h"
#include "platform/mfc/dialog_runner.h"
#include "tests/tray/prompt_bridge_fixture.h"

namespace traytest {

class TestTrayEngine : public CKesvaTraySslvpn {
public:
    using CKesvaTraySslvpn::m_hStopUpdateStatusEvent;
    using CKesvaTraySslvpn::m_hUpdateStatusThread;
    using CSslvpnBase::m_bInShadowMode;
    using CSslvpnBase::m_bKesvaSslvpnInitOk;
    using CSslvpnBase::m_dwKvtPushGeneration;
    using CSslvpnBase::m_dwRequestSource;
    using CSslvpnBase::m_dwShadowSessionId;
    using CSslvpnBase::m_pSslvpnAgent;

    // A push-mode token prompt is about to open.
    void NextPushGeneration() { ++m_dwKvtPushGeneration; }
};

class TrayEngineTest : public PromptBridgeTest {
protected:
    void SetUp() override {
        PromptBridgeTest::SetUp();
        runner_ = std::make_shared<standin::mfc::ScriptedRunner>();
        standin::mfc::SetModalRunner(runner_);
    }
    void TearDown() override {
        standin::mfc::SetModalRunner(nullptr);
        PromptBridgeTest::TearDown();
    }

    // The token prompt on another thread, as the login conversation asks it.
    struct TokenPrompt {
        int result = 0;
        CString code;
        DWORD button = 77;  // untouched unless the GUI answered
    };
    std::future<TokenPrompt> AskTokenInBackground(const CString& marker) {
        return std::async(std::launch::async, [this, marker] {
            TokenPrompt prompt;
            prompt.code = marker;
            prompt.result = engine_.GetTokenCode(u"Enter the code", prompt.code, &prompt.button, u"VPN1");
            return prompt;
        });
    }

    TestTrayEngine engine_;
    std::shared_ptr<standin::mfc::ScriptedRunner> runner_;
};

}  // namespace traytest
