// The one pending prompt of the process: its signal event and whether it was answered.
//
// Taking the prompt is one atomic step, so two threads never share the bridge's state; the event lives
// under a lock, so an answer that comes while the prompt ends never signals a closed handle.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::tray {

// Makes the prompt pending with a fresh auto-reset event, which it returns. Null when a prompt is
// already pending; null with `failed` set when the event could not be made (nothing is pending then).
HANDLE BeginPendingPrompt(bool& failed);
// Closes the event; no prompt is pending afterwards.
void EndPendingPrompt();
// The answer came: signals the pending prompt's event (nothing when none is pending).
void SignalPendingPrompt(DWORD button);
// True while a prompt is pending and has not been answered.
bool PromptAwaitsAnswer();

// A caller about to show a prompt that another thread may answer (the push approval cancels the token
// prompt) would lose an answer that comes before the prompt is pending: there is no event to signal yet.
// From ExpectPromptAnswer to the end of the next pending prompt (or ForgetExpectedPromptAnswer), such an
// answer is held, and that prompt is answered as soon as it is pending.
void ExpectPromptAnswer();
void ForgetExpectedPromptAnswer();
// True when the pending prompt was answered by a held answer: it need not be shown.
bool PromptAnsweredEarly();

}  // namespace tessolink::tray
