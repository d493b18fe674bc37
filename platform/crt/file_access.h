// _access / _waccess: whether a file or folder exists and, for the write modes, may be written.
//
// Reproduced: modes 0 (exists), 2 (write), 4 (read) and 6 (read and write) on Windows-form paths (mapped
// below the root as every file function maps them); 0 when allowed, else -1 with errno ENOENT (absent)
// or EACCES (a read-only file asked for writing); EINVAL for a null path or another mode. Every existing
// file counts as readable, as on Windows.
#pragma once

#include "platform/win32/types.h"

extern "C" {
int _access(const char* path, int mode);
int _waccess(const WCHAR* path, int mode);
}
