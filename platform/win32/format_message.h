// FormatMessageW for message tables: the system's and wininet's, the two the library asks.
//
// Reproduced: FORMAT_MESSAGE_FROM_SYSTEM and FORMAT_MESSAGE_FROM_HMODULE (a module handle from
// LoadLibrary or GetModuleHandle; "wininet.dll" has the WinHTTP texts), with FORMAT_MESSAGE_ALLOCATE_BUFFER
// (the buffer argument receives a LocalAlloc'd text the caller frees with LocalFree) or a caller's buffer
// of `size` characters; the result is the text's length without its terminator, every text ending in
// CR LF as Windows' tables do; 0 with ERROR_MR_MID_NOT_FOUND for a code the table lacks and
// ERROR_INSUFFICIENT_BUFFER for a short buffer.
// Left out: inserts (texts here have none, so FORMAT_MESSAGE_IGNORE_INSERTS changes nothing and
// `arguments` is not read), FORMAT_MESSAGE_FROM_STRING, line-width limits and languages (every text is
// English whatever `languageId` asks).
#pragma once

#include <cstdarg>

#include "platform/win32/types.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

#define LANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define MAKELANGID(primary, sub) ((static_cast<DWORD>(sub) << 10) | static_cast<DWORD>(primary))

#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif

extern "C" DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                DWORD size, va_list* arguments);
