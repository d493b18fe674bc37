// MultiByteToWideChar / WideCharToMultiByte for the UTF-8 and ANSI code pages.
//
// Reproduced: the stand-in's ANSI code page (CP_ACP, CP_THREAD_ACP, CP_OEMCP) is UTF-8, so every code
// page the library names converts as CP_UTF8 does. A length of -1 means NUL-terminated input and counts
// the NUL; an output size of 0 asks for the needed size; a buffer that is too small fails with
// ERROR_INSUFFICIENT_BUFFER after taking the whole characters that fit (a surrogate pair or a UTF-8
// sequence is never split). With flags 0, invalid input becomes U+FFFD; with MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS it fails with ERROR_NO_UNICODE_TRANSLATION. For CP_UTF8 a default character is
// refused, as Windows does; for the ANSI code page `usedDefaultChar` reports whether anything was
// replaced and `defaultChar` is not used (UTF-8 has no unmappable character).
// Left out: every other code page (ERROR_INVALID_PARAMETER) and the composition flags.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

extern "C" {

// The ANSI code page: always CP_UTF8 here.
UINT GetACP();

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength);

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);

}

namespace standin {

// How much of a converted text fits in `room` units without splitting a character: the whole text when
// it fits, else the longest prefix that ends on a character boundary.
size_t Utf8PrefixThatFits(std::string_view text, size_t room);
size_t Utf16PrefixThatFits(std::u16string_view text, size_t room);

}  // namespace standin
