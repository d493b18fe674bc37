// The JSON copy of a prompt record that the GUI reads from the user's registry ("connection_data").
//
// A compact object, members in a fixed order, the texts as the record holds them (after the cut), so the
// GUI sees the same prompt in both. User name, password and the caller text stay out of it.
#pragma once

#include <string>

#include "common/tessolink/tray/tray_dialog_request.h"
#include "platform/win32/types.h"

namespace tessolink::tray {

// The UTF-8 JSON text of `record`, posted as `message`.
std::string TrayDialogRequestJson(DWORD message, const TrayDialogRequest& record);

}  // namespace tessolink::tray
