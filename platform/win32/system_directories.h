// The system folder and the narrow form of the Windows folder: GetSystemDirectoryW/A ("<Windows
// folder>\System32") and GetWindowsDirectoryA, beside GetWindowsDirectoryW of process.h.
// Reproduced: the length without the terminator when the text fits, else the size needed with it and the
// buffer untouched. Narrow text is UTF-8 (the stand-in's ANSI code page).
#pragma once

#include "platform/win32/types.h"

extern "C" {
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
}
