// Windows-form paths and where they live on this machine.
//
// The library keeps paths in the Windows form ("C:\Program Files\Talmora\KesvaClient\logs\trace\"); the
// file stand-ins map them below the root: drive "X:" becomes Root()/drives/x (the letter folded to lower
// case), "\" and "/" both separate folders, "." and ".." are resolved without ever climbing above the
// drive, a path starting with a separator is on drive C:, and the "\\?\" prefix is dropped. The rest of
// the path keeps its case (the mapped file system is case-sensitive, unlike Windows).
// Refused with an error: empty and relative paths (ERROR_INVALID_NAME; there is no current directory),
// UNC paths (ERROR_BAD_NETPATH), device paths "\\.\..." (ERROR_INVALID_NAME here: the device stand-ins
// take those before mapping), characters Windows forbids in names (<>"|?* and controls, and ":" past the
// drive: ERROR_INVALID_NAME), and paths longer than 32767 characters (ERROR_FILENAME_EXCED_RANGE).
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace standin {

// Maps a Windows-form path; ERROR_SUCCESS and `linuxPath` set, or the error.
DWORD MapWindowsPath(std::u16string_view windowsPath, std::string& linuxPath);
DWORD MapWindowsPath(std::string_view windowsPathUtf8, std::string& linuxPath);

// The mapped path, or "" when the path is refused.
std::string HostPath(std::u16string_view windowsPath);
std::string HostPath(std::string_view windowsPathUtf8);

// The Windows form of a Linux path below Root()/drives ("X:\a\b"), or "" for a path outside it.
std::u16string WindowsPathOf(const std::string& linuxPath);

// True for "\\.\..." device paths (named pipes and devices), which are not files.
bool IsDevicePath(std::u16string_view windowsPath);

}  // namespace standin
