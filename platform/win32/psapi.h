// PSAPI process calls: EnumProcesses, EnumProcessModules and GetModuleFileNameExA/W, over the same
// process list as the toolhelp snapshots (toolhelp.h).
// Reproduced: EnumProcesses fills as many ids as the buffer holds and reports the bytes written (a
// caller sees a full buffer when it was too small); a process has one module, its executable, whose
// file name is the Windows image path the identity tables record (or the Windows form of the Linux
// executable); the module calls need PROCESS_QUERY_INFORMATION and PROCESS_VM_READ.
// Left out: the other modules of a process (shared libraries), module handles of other processes that
// mean anything beyond naming the executable.
#pragma once

#include "platform/win32/types.h"

extern "C" {
BOOL EnumProcesses(DWORD* ids, DWORD bytes, DWORD* bytesReturned);
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded);
DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size);
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
}
