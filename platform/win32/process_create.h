// CreateProcessW: starting a program from a Windows command line.
//
// Reproduced: the program is the application name, or else the command line's first token (a quoted
// path, or the shortest blank-separated prefix naming an existing file); its Windows-form path is mapped
// below the root (paths.h), so a test or the demo installs a program by putting a Linux executable (or a
// link to one) at that place. The arguments after the program are split at blanks, double quotes
// grouping, as the service manager reads a command line (service_process.h); the working directory is mapped too (ERROR_DIRECTORY when it is not there); a missing program
// fails with ERROR_FILE_NOT_FOUND. DETACHED_PROCESS starts it without this process's standard streams
// and in a session of its own. The process and thread handles are to be closed by the caller; the child
// is reaped in the background, so it never lingers as a zombie. Every call is recorded for tests, in
// the stand-ins' window of recent records (recent_records.h).
// Left out: the search of the program along PATH and the ".exe" default, inheritance of handles, an
// environment block of the caller's (the child gets this process's environment), suspended starts,
// waiting on the process handle, exit codes.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

#define DEBUG_PROCESS 0x00000001u
#define CREATE_SUSPENDED 0x00000004u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

extern "C" {
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
}

namespace standin::process_control {

struct CreatedProcess {
    std::u16string commandLine;
    std::u16string currentDirectory;
    DWORD creationFlags = 0;
    DWORD error = 0;  // ERROR_SUCCESS when it started
    DWORD pid = 0;
};

// The recorded calls, oldest first, and forgetting them.
std::vector<CreatedProcess> CreatedProcesses();
void ClearCreatedProcesses();

}  // namespace standin::process_control
