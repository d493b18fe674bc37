// The GUI process's pipe as the suite library offers it: whether the GUI answers, and posting to it.
//
// CheckGuiPipe looks whether a server serves the pipe (a free or busy instance counts as there); a test
// can set the answer (msgpipe_control.h). PostMessageGui posts one message as MsgPipe_PostMessage does.
#pragma once

#include "platform/win32/types.h"

inline constexpr int kGuiPipeReady = 0;
inline constexpr int kGuiPipeGone = -5;

extern "C" {
// 0 when the GUI's pipe answers, -5 when the GUI is not there (also for a null name).
int CheckGuiPipe(const WCHAR* pipe);
// Posts `message` with its two parameters and data (a prompt record, or a status with a code and no
// data); 0 when posted, else a negative result of msgpipe.h.
int PostMessageGui(const WCHAR* pipe, DWORD message, DWORD param1, DWORD param2, const void* data, DWORD size);
}
