// The host check's toolbox of system and process helpers: name patterns, the base64 decoder of policy
// documents, the debug privilege, process lists, image paths, file versions and Windows version tests.
// Plain functions without state of their own; each runs on its caller's thread. Paths are narrow texts in
// buffers of kPathBytes (wide ones of kPathBytes characters), always NUL-terminated.
//
// Not built: terminating every process that loaded a module, reading another process's memory at a fixed
// address, and impersonating another process's user. Nothing calls them, and each reaches into other
// processes far beyond what the host check needs.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

namespace tessolink::hostcheck {
inline constexpr size_t kPathBytes = 260;
// Room for the process ids of one name search.
inline constexpr int kProcessRoom = 256;
}  // namespace tessolink::hostcheck

// 1 when the whole text matches the pattern: "*" any run (also none), "?" any one character, "\" makes the
// next pattern character an ordinary one, and a pattern that ends in a single "\" matches nothing.
// Letters compare without regard to ASCII case. 0 when either is null. Time O(text × pattern).
int MatchWildcard(const char* text, const char* pattern);

// Standard base64 (RFC 4648 alphabet) up to the first character outside it; a final group of 2 or 3
// characters gives 1 or 2 bytes, a single left-over character nothing. `out` must hold
// ((n + 3) / 4) * 3 bytes for n input characters (one more for the String form, which adds a NUL).
// Returns the number of bytes decoded; 0 for a null argument.
int Base64Decode(unsigned char* out, const char* in);
int Base64DecodeString(unsigned char* out, const char* in);
// The room the decoders need for `in` (without the String form's NUL).
size_t Base64DecodedRoom(const char* in);

// Switches "SeDebugPrivilege" of the process token on or off; 1 when the adjustment call succeeded.
int EnableDebugPrivilege(void* unused, BOOL on);
int EnableDebugPrivilegeFull();
int DebugPrivilegeOn();
int DebugPrivilegeOff();

// All process ids: *count is the capacity on entry and the number of processes on return; 0 (ids not
// stored) when they do not fit or the process list cannot be read.
int EnumProcessIds(DWORD* ids, int* count);
// The ids of the processes whose image name matches `pattern` (MatchWildcard): *count is the capacity on
// entry and the number of matches on return, also when they exceed it (then only the first capacity ids
// are stored). 1 only when 1 <= matches <= capacity.
int FindProcessesByName(const char* pattern, DWORD* ids, int* count);
// The ids below 100 whose image path cannot be read: 1 with *count set, 0 when the room ran out first.
int EnumUnreadableLowProcessIds(DWORD* ids, int* count);
// The first process whose image path equals `path` without regard to case, else 0.
DWORD FindProcessIdByPathW(const WCHAR* path);
// 1 when the process runs "%SystemRoot%\explorer.exe".
int IsExplorerProcess(DWORD pid);
// Terminates the process (exit code 0xFFFFFFFF) with the debug privilege on; 1 when it was terminated.
int TerminateProcessById(DWORD pid);
// Terminates every process whose image path equals `path` without regard to case; returns 1.
int TerminateProcessesByPath(const char* path);

// The full path of the process's image file: the first module of a module snapshot (taken again once
// after 200 ms when the system is short of memory), with the native "\??\" prefix dropped and
// "\SystemRoot\" replaced by the SystemRoot variable, then in its long form. 1 when a path was found.
int GetProcessImagePath(DWORD pid, char out[260]);
int GetProcessImagePathW(DWORD pid, WCHAR out[260]);
// Replaces a path holding "~" by its long form (1); a path without "~" is left alone (1); 0 when the
// long form cannot be had (the path is left as it was) or for null.
int ExpandShortPathA(char path[260]);
int ExpandShortPathW(WCHAR path[260]);

// 1 with the file's version "%d.%d.%d.%d" (at most 23 characters) in `out`; 0 and `out` untouched when
// the file has no version resource.
int GetFileVersionString(const char* path, char* out);

// Windows version tests, from GetVersionEx and GetNativeSystemInfo.
int GetOsVersionStringA(char out[64]);
BOOL IsWindowsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor);
int IsWindowsNt4OrOlder();
int IsWindows2000();
int IsWindowsXpSp2();
int NeedsPhModuleCheck();
