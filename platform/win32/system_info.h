// The processor architecture and the WOW64 calls: GetSystemInfo, GetNativeSystemInfo, IsWow64Process,
// Wow64DisableWow64FsRedirection and Wow64RevertWow64FsRedirection.
//
// The machine's architecture is the machine facts' "os" architecture (machine_facts.h), by default the one
// this library was built for. The library here always runs natively, so GetSystemInfo reports the same
// architecture, IsWow64Process says FALSE for every process, and redirection cannot be switched (the
// calls fail with ERROR_INVALID_FUNCTION, as for a process that is not under WOW64).
// Reproduced: the page size and processor count of this machine.
// Left out: processor type, level and revision (zero), the x86 emulation on ARM64.
#pragma once

#include "platform/win32/types.h"

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
static_assert(sizeof(SYSTEM_INFO) == 48);

extern "C" {
void GetSystemInfo(LPSYSTEM_INFO info);
void GetNativeSystemInfo(LPSYSTEM_INFO info);
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
BOOL Wow64DisableWow64FsRedirection(PVOID* oldValue);
BOOL Wow64RevertWow64FsRedirection(PVOID oldValue);
}
