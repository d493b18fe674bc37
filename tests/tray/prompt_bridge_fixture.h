// The prompt bridge against the GUI double in another process: the double serves the GUI pipe of this
// process's session and answers as scripted; its host side feeds each answer back as the tray does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/tessolink/tray/kesva_tray_html_dialog.h"
#include "tests/peers/gui/gui_double.h"

namespace traytest {

class PromptBridgeTest : public ::testing::Test {
public:
    // Everything the trace holds so far.
    static std::string TraceText();

protected:
    void SetUp() override;
    void TearDown() override;

    // The tray's handling of the GUI's answer: the answered fields, then the button.
    static void FeedBridge(const peers::gui::GuiAnswer& answer);

    // Starts the double for this process's session.
    void StartGui();

    // The JSON copy as the GUI reads it from the current user's registry ("" when there is none).
    static std::string ConnectionData();

    DWORD session_ = 0;
    std::unique_ptr<peers::gui::GuiDouble> gui_;
};

}  // namespace traytest
