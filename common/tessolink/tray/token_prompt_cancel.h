// Which token prompt a cancel belongs to. The push thread closes the token prompt of the push generation
// it was started for, from its own thread: the prompt may not be open yet when the gateway approves, or
// already answered by the user. A cancel for a prompt still to open is kept for it; a cancel for a
// generation whose prompt has ended is stale and changes nothing.
//
// Not locked: the tray engine guards it with the lock of its token dialog.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::tray {

class TokenPromptCancel {
public:
    // A prompt of `generation` opens: true when a cancel for it came before, so it ends at once.
    bool Open(DWORD generation);
    // A cancel for `generation`: true when the open prompt is of that generation and must close now.
    bool Cancel(DWORD generation);
    // The open prompt ended, however.
    void Close();

private:
    bool open_ = false;
    DWORD openGeneration_ = 0;
    bool latched_ = false;
    DWORD latchedGeneration_ = 0;
    bool ended_ = false;
    DWORD endedGeneration_ = 0;
};

}  // namespace tessolink::tray
