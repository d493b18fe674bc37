// The few window-manager calls of user32 that the library makes. There is no desktop here: no window is
// ever in the foreground, so callers that look for one find none and do nothing.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Always null: no window has the focus.
HWND GetForegroundWindow();
// 0 (ERROR_INVALID_WINDOW_HANDLE): no handle names a window.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
// FALSE (ERROR_INVALID_PARAMETER): there is no window input to share.
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);
}
