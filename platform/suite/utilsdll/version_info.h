// A file's fixed version information, as the suite's version reader gives it.
//
// On Windows this reads the version resource of an executable. Here the versions come from a table in the
// utility library's settings, keyed by the file's Windows-form path (case-blind), which tests and the
// demo fill through test_control.h. A file without an entry has no version information.
#pragma once

#include "platform/win32/types.h"

#ifndef VS_FFI_SIGNATURE
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

// The fixed part of a version resource.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;  // build << 16 | revision
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 13 DWORDs");
#endif

extern "C" {
// Fills `info` (file and product version alike, signature set) and returns TRUE when the file has an
// entry; FALSE and ERROR_RESOURCE_TYPE_NOT_FOUND (1813) when it has none, ERROR_INVALID_PARAMETER for a
// null argument. `info` is left untouched on failure.
BOOL GetExeFileVersionInfo(const WCHAR* path, VS_FIXEDFILEINFO* info);
}
