// Process snapshots (CreateToolhelp32Snapshot, Process32First/Next in both widths) and TerminateProcess.
//
// A snapshot lists the machine's processes from /proc joined with the identity stand-in: a process the
// identity tables know (one that registered itself, or a simulated one) carries the name and Windows
// image path recorded there; any other takes the file name of its executable (or its command name).
// Simulated processes, which have no /proc entry, are listed too. The machine facts can leave out every
// process the identity tables do not know ("replaceMachineProcesses", machine_facts.h).
// TerminateProcess needs a handle with PROCESS_TERMINATE (OpenProcess reaches only processes the identity
// tables know): a simulated process leaves the tables, a real one gets SIGKILL (Linux keeps no exit code
// of our choosing), the calling process exits with the code.
// A module snapshot (TH32CS_SNAPMODULE) of a process lists its one module this stand-in knows, the image
// file: ERROR_INVALID_PARAMETER for a process that does not exist, ERROR_ACCESS_DENIED for one whose image
// path is unknown (another user's process, as on Windows for a protected one). Tests can make the next
// module snapshots fail with an error of their choice (ERROR_NOT_ENOUGH_MEMORY is what Windows gives
// while a process starts).
// Left out: thread and heap walks, the other modules of a process (its shared libraries), cntUsage, the
// heap and module ids and module bases (zero), priority classes (8).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

#define TH32CS_SNAPPROCESS 0x00000002u
#define TH32CS_SNAPMODULE 0x00000008u
#define MAX_MODULE_NAME32 255
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif

struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    char szExeFile[260];
};
struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[260];
};
static_assert(sizeof(PROCESSENTRY32) == 304 && sizeof(PROCESSENTRY32W) == 568);

struct MODULEENTRY32 {
    DWORD dwSize;
    DWORD th32ModuleID;
    DWORD th32ProcessID;
    DWORD GlblcntUsage;
    DWORD ProccntUsage;
    BYTE* modBaseAddr;
    DWORD modBaseSize;
    HMODULE hModule;
    char szModule[MAX_MODULE_NAME32 + 1];
    char szExePath[260];
};
struct MODULEENTRY32W {
    DWORD dwSize;
    DWORD th32ModuleID;
    DWORD th32ProcessID;
    DWORD GlblcntUsage;
    DWORD ProccntUsage;
    BYTE* modBaseAddr;
    DWORD modBaseSize;
    HMODULE hModule;
    WCHAR szModule[MAX_MODULE_NAME32 + 1];
    WCHAR szExePath[260];
};
static_assert(sizeof(MODULEENTRY32) == 568 && sizeof(MODULEENTRY32W) == 1080);

extern "C" {
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry);
BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry);
BOOL Module32FirstW(HANDLE snapshot, MODULEENTRY32W* entry);
BOOL Module32NextW(HANDLE snapshot, MODULEENTRY32W* entry);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
}

namespace standin {

struct MachineProcess {
    DWORD pid = 0;
    DWORD parentPid = 0;
    DWORD threads = 0;
    std::string name;       // "KesvaSslvpnDaemon.exe"
    std::string imagePath;  // Windows form; empty when unknown
};

// The machine's processes as a snapshot lists them, in pid order.
std::vector<MachineProcess> MachineProcesses();
// One of them, without listing the others.
std::optional<MachineProcess> MachineProcessOf(DWORD pid);

namespace toolhelp {
// Test control: the next `count` module snapshots fail with `error` (0 stops doing so).
void FailModuleSnapshots(DWORD error, int count);
}  // namespace toolhelp

}  // namespace standin
