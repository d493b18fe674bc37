// The GUI process's pipe of a Windows session, and the connecting status the tray posts on it.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace tessolink::tray {

inline constexpr const char16_t* kGuiPipeBase = u"\\\\.\\pipe\\KC_{6D57D5C3-9CEA-4497-BE57-9E544137A437}";

// "<base>_<session>", at most 260 characters.
std::u16string GuiPipeName(DWORD session);

// Posts the connecting-status code to the GUI of `session` (message 0x682, the code as the second
// parameter, no data); the result of the post.
int PostConnectingStatusToGui(DWORD session, DWORD code);

}  // namespace tessolink::tray
