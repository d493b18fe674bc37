#include "common/tessolink/tray/token_prompt_cancel.h"

namespace tessolink::tray {

bool TokenPromptCancel::Open(DWORD generation) {
    const bool cancelled = latched_ && latchedGeneration_ == generation;
    latched_ = false;  // kept for one prompt only; one of another generation is stale anyway
    open_ = true;
    openGeneration_ = generation;
    return cancelled;
}

bool TokenPromptCancel::Cancel(DWORD generation) {
    if (open_) {
        // A prompt of a newer generation is not this cancel's; the older one it was for has ended.
        return openGeneration_ == generation;
    }
    if (ended_ && endedGeneration_ == generation) return false;
    latched_ = true;
    latchedGeneration_ = generation;
    return false;
}

void TokenPromptCancel::Close() {
    if (!open_) return;
    open_ = false;
    ended_ = true;
    endedGeneration_ = openGeneration_;
}

}  // namespace tessolink::tray
