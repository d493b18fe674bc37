// The library entry: the attach and detach work of a Windows DLL.
#pragma once

#include "platform/win32/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
