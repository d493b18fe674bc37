// Process helpers of the tunnel layer: image-name patterns, the privilege switch, and process lists with
// termination. Nothing in the library calls them; they are kept for the service's tooling.
#pragma once

#include "platform/win32/types.h"

// 1 when the whole text matches the pattern: "*" any run (also none), "?" any one character, "\" makes the
// next pattern character an ordinary one (a "\" ending the pattern is skipped); characters compare after
// tolower, escaped ones too. 0 when either argument is null. Runs in time O(text × pattern).
int TunnelMatchWildcard(const char* text, const char* pattern);

// 1 on a Windows NT before version 5; never on this platform.
int IsOldWindowsNT();

// Enables or disables a privilege of the process token. 1 only when the adjustment assigned it.
int SetTokenPrivilege(const char* name, int enable);

// Up to *count process ids into ids; *count comes back as the number found (or needed, when the result is
// 0 because ids was too small).
int TunnelEnumProcessIds(DWORD* ids, int* count);

// Ids of the processes whose image file name matches the pattern: 1 when 1..*count matched; *count comes
// back as the number that matched.
int FindProcessIdsByName(const char* pattern, DWORD* ids, int* count);

// Terminates the process with exit code -1; 1 on success.
int KillProcessById(DWORD id);

// Terminates every process matching the pattern when there are at most 16 of them (none otherwise);
// returns 1 in every case.
int KillProcessesByName(const char* pattern);
