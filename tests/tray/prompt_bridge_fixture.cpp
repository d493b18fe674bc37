/*
 * Runs the prompt bridge against a scripted GUI double and gives tests a view of what the bridge
 * left behind. SetUp switches to the auto-advancing clock and finds the session, which StartGui
 * needs to create the double. The double hands each answer to FeedBridge, which stores the fields
 * in the dialog class and then signals the button. ConnectionData and TraceText read back the
 * registry copy and the trace files.
 */
#include "tests/tray/prompt_bridge_fixture.h"

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/trace_log.h"
#include "common/tessolink/tray/gui_launch.h"
#include "common/tessolink/tray/prompt_bridge_state.h"
#include "platform/win32/clock.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/root.h"
#include "platform/win32/threads.h"
#include "tests/support/test_environment.h"

namespace traytest {

void PromptBridgeTest::SetUp() {
    // The bridge's waits (300 ms before showing, 1 s steps, 100 ms pipe retries) run on the stand-in clock.
    standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session_));
}

void PromptBridgeTest::TearDown() {
    // The double goes first, so that it cannot feed in another answer after the wipe.
    gui_.reset();
    tessolink::tray::WipePromptAnswers();
}

void PromptBridgeTest::FeedBridge(const peers::gui::GuiAnswer& answer) {
    // An empty field is not passed on, so the bridge keeps what it held for it.
    if (!answer.token.empty()) CKesvaTrayHTMLDialog::setToken(answer.token.c_str());
    if (!answer.username.empty()) CKesvaTrayHTMLDialog::setUsername(answer.username.c_str());
    if (!answer.password.empty()) CKesvaTrayHTMLDialog::setPassword(answer.password.c_str());
    CKesvaTrayHTMLDialog::setSaveCredentials(answer.save);
    // The signal comes last: it releases the waiting prompt, which may read the fields at once.
    CKesvaTrayHTMLDialog::signalResult(answer.button);
}

void PromptBridgeTest::StartGui() {
    gui_ = std::make_unique<peers::gui::GuiDouble>(session_, FeedBridge);
    ASSERT_TRUE(gui_->Ready());
}

std::string PromptBridgeTest::ConnectionData() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnectionDataKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char16_t buffer[4096] = {};
    // One character of the zeroed buffer is held back, so the text ends in a terminator even if
    // the stored value has none.
    DWORD size = sizeof buffer - sizeof(char16_t);
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, kConnectionDataValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return {};
    return WStringToUtf8String(buffer);
}

std::string PromptBridgeTest::TraceText() {
    // Lines still staged in memory would be missing from the files without this flush.
    tessolink::trace::TraceFlush();
    std::string logged;
    for (const std::string& file : testenv::ListFiles(standin::Root())) {
        if (file.find("/logs/") != std::string::npos) logged += testenv::ReadFile(file);
    }
    return logged;
}

}  // namespace traytest
