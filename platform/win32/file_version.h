// Version resources: GetFileVersionInfoSizeA/W, GetFileVersionInfoA/W and VerQueryValueA/W.
//
// A file's version resource is its entry in the machine facts' version table (machine_facts.h), the one
// table every version reader here shares. The version block is this stand-in's own layout, holding only
// the fixed part (VS_FIXEDFILEINFO), which VerQueryValue hands out for the root block "\".
// Reproduced: ERROR_FILE_NOT_FOUND for a file that does not exist, ERROR_RESOURCE_TYPE_NOT_FOUND for one
// without a version, ERROR_INSUFFICIENT_BUFFER for a buffer smaller than the size asked first.
// Left out: the string and translation tables ("\StringFileInfo\...", "\VarFileInfo\..."), which
// VerQueryValue reports as absent, and parsing real PE resources.
#pragma once

#include <optional>

#include "platform/com/machine_facts.h"
#include "platform/win32/types.h"

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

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

namespace standin {

// The fixed information of a version: file and product version alike, an application for Windows NT.
VS_FIXEDFILEINFO FixedFileInfoOf(const facts::FileVersion& version);

}  // namespace standin

extern "C" {
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
}
