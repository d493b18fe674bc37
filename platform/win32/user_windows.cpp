/*
 * Answers as a session without windows would: lookups yield null or zero, and the calls that take
 * arguments set a last error.
 */
#include "platform/win32/user_windows.h"

#include "platform/win32/errors.h"

extern "C" HWND GetForegroundWindow() { return nullptr; }

extern "C" DWORD GetWindowThreadProcessId(HWND, LPDWORD processId) {
    if (processId != nullptr) *processId = 0;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

extern "C" BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
