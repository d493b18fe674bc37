// The record of the component-state questions the library asks (test_control.h reads it), so a test can
// see which were asked and in what order.
#pragma once

#include <string>

namespace standin::utilsdll {

// Adds "IsComponentInstalled(3)", "cfg_is_fw_running()" and the like to the window of recent questions.
void RecordComponentQuestion(std::string question);

}  // namespace standin::utilsdll
