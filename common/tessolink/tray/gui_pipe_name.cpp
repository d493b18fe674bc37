/*
 * Derives a session's pipe name in one place, so that the connecting status and the prompts reach
 * the same GUI.
 */
#include "common/tessolink/tray/gui_pipe_name.h"

#include "common/tessolink/runtime/string_format.h"
#include "common/tessolink/tray/tray_dialog_request.h"
#include "platform/suite/utilsdll/gui_pipe.h"

namespace tessolink::tray {

std::u16string GuiPipeName(DWORD session) {
    // Session 3 gives the base followed by "_3".
    std::u16string name = FormatWString(u"%s_%d", kGuiPipeBase, static_cast<int>(session));
    if (name.size() > 260) name.resize(260);
    return name;
}

int PostConnectingStatusToGui(DWORD session, DWORD code) {
    return PostMessageGui(GuiPipeName(session).c_str(), WM_USER_PIPEMSG_CUSTOM_GUI_SSLVPN_STATUS, 0, code, nullptr, 0);
}

}  // namespace tessolink::tray
