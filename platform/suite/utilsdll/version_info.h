// A file's fixed version information, as the suite's version reader gives it.
//
// On Windows this reads the version resource of an executable. Here the versions come from the machine
// facts' version table (platform/com/machine_facts.h), keyed by the file's Windows-form path (case-blind),
// which tests and the demo fill through test_control.h; the Win32 version queries read the same table.
// A file without an entry has no version information.
#pragma once

#include "platform/win32/file_version.h"
#include "platform/win32/types.h"

extern "C" {
// Fills `info` (file and product version alike, signature set) and returns TRUE when the file has an
// entry; FALSE and ERROR_RESOURCE_TYPE_NOT_FOUND (1813) when it has none, ERROR_INVALID_PARAMETER for a
// null argument. `info` is left untouched on failure.
BOOL GetExeFileVersionInfo(const WCHAR* path, VS_FIXEDFILEINFO* info);
}
