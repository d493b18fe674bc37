// Who shows the tray engine's prompts, by the request source of the connection: the suite's GUI process,
// the library's own dialogs, or nobody.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::tray {

// Sources whose prompts the GUI process shows.
inline bool IsGuiPromptRequestSource(DWORD source) { return source >= 2 && source <= 5; }
// Sources that get prompts at all; tested after the GUI set, so only 0 is left for the own dialogs.
inline bool IsPromptRequestSource(DWORD source) { return source == 0 || IsGuiPromptRequestSource(source); }

enum class PromptRoad { Gui, Dialog, None };

inline PromptRoad PromptRoadOf(DWORD source) {
    if (IsGuiPromptRequestSource(source)) return PromptRoad::Gui;
    if (IsPromptRequestSource(source)) return PromptRoad::Dialog;
    return PromptRoad::None;
}

}  // namespace tessolink::tray
