// GetVersionExW/A: the Windows version the machine-facts source reports (machine_facts.h; Windows NT
// 10.0.19045 unless the facts file says otherwise), so tests can pose as another Windows.
// Reproduced: ERROR_INSUFFICIENT_BUFFER when dwOSVersionInfoSize is not that of the structure.
// Left out: the EX structures' service-pack and product fields (zero).
#pragma once

#include "platform/win32/types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOA) == 148);

extern "C" {
BOOL GetVersionExW(OSVERSIONINFOW* info);
BOOL GetVersionExA(OSVERSIONINFOA* info);
}
