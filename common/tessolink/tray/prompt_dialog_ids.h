// What the prompt dialogs end with, as their callers compare it.
#pragma once

namespace tessolink::tray {

inline constexpr int kDialogOk = 1;      // OK, Login, Yes
inline constexpr int kDialogCancel = 2;  // Cancel, No, the window closed
inline constexpr int kDialogSkip = 5;    // the new-password dialog's Skip

}  // namespace tessolink::tray
