// Process snapshots (CreateToolhelp32Snapshot, Process32First/Next in both widths) and TerminateProcess.
//
// A snapshot lists the machine's processes from /proc joined with the identity stand-in: a process the
// identity tables know (one that registered itself, or a simulated one) carries the name and Windows
// image path recorded there; any other takes the file name of its executable (or its command name).
// Simulated processes, which have no /proc entry, are listed too.
// TerminateProcess needs a handle with PROCESS_TERMINATE (OpenProcess reaches only processes the identity
// tables know): a simulated process leaves the tables, a real one gets SIGKILL (Linux keeps no exit code
// of our choosing), the calling process exits with the code.
// Left out: every snapshot kind but TH32CS_SNAPPROCESS, the module/thread/heap walks, cntUsage and the
// heap and module ids (zero), priority classes (8).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

#define TH32CS_SNAPPROCESS 0x00000002u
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

extern "C" {
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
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

}  // namespace standin
