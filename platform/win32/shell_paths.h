// The shell's path tests that the library calls: PathFileExistsA/W.
//
// Reproduced: TRUE for an existing file or folder of a mapped path (paths.h), FALSE with the error of
// GetFileAttributes otherwise, also for a null path.
// Left out: the rest of the shell's path helpers, and the error-mode switching of the real call.
#pragma once

#include "platform/win32/types.h"

extern "C" {
BOOL PathFileExistsA(LPCSTR path);
BOOL PathFileExistsW(LPCWSTR path);
}
