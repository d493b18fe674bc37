// The CRT string functions the library calls, on char16_t wide text (WCHAR), with MSVC's behaviour.
//
// Reproduced: the "C" locale of the MSVC run-time: _stricmp, _wcsicmp and their n-forms fold A-Z only;
// the _s copies fail with EINVAL for a null or empty destination and with ERANGE (destination emptied)
// when the text does not fit, and with _TRUNCATE copy what fits and return STRUNCATE; _wtoi, _wtol,
// _wtoi64, crt::atoi and crt::atol skip leading white space, take one sign and the digits that follow, and
// clamp a value out of range to the type's limit (errno ERANGE) where glibc's atoi would wrap; wcstombs
// writes UTF-8 (the stand-in's ANSI code page), never a partial character, and fails with (size_t)-1 and
// EILSEQ on an unpaired surrogate.
// Left out: locales, the invalid-parameter handler (we return the error instead of ending the process).
//
// The wide names are overloads on char16_t (the C library's own take wchar_t, 4 bytes here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crt/printf.h"  // _TRUNCATE
#include "platform/win32/types.h"

using errno_t = int;

#ifndef STRUNCATE
#define STRUNCATE 80
#endif

extern "C" {
int _stricmp(const char* left, const char* right);
int _strnicmp(const char* left, const char* right, size_t count);
char* _strdup(const char* text);
errno_t strcpy_s(char* destination, size_t size, const char* source);
errno_t strncpy_s(char* destination, size_t size, const char* source, size_t count);
errno_t strcat_s(char* destination, size_t size, const char* source);
int64_t _atoi64(const char* text);

int _wcsicmp(const WCHAR* left, const WCHAR* right);
int _wcsnicmp(const WCHAR* left, const WCHAR* right, size_t count);
WCHAR* _wcsdup(const WCHAR* text);
errno_t wcscpy_s(WCHAR* destination, size_t size, const WCHAR* source);
errno_t wcsncpy_s(WCHAR* destination, size_t size, const WCHAR* source, size_t count);
errno_t wcscat_s(WCHAR* destination, size_t size, const WCHAR* source);
int _wtoi(const WCHAR* text);
LONG _wtol(const WCHAR* text);
int64_t _wtoi64(const WCHAR* text);
}

// Overloads of the C library's wide functions for char16_t.
size_t wcslen(const WCHAR* text);
size_t wcsnlen(const WCHAR* text, size_t limit);
int wcscmp(const WCHAR* left, const WCHAR* right);
int wcsncmp(const WCHAR* left, const WCHAR* right, size_t count);
const WCHAR* wcschr(const WCHAR* text, WCHAR c);
WCHAR* wcschr(WCHAR* text, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* text, WCHAR c);
WCHAR* wcsrchr(WCHAR* text, WCHAR c);
const WCHAR* wcsstr(const WCHAR* text, const WCHAR* pattern);
WCHAR* wcsstr(WCHAR* text, const WCHAR* pattern);
// Copies at most `count` characters; pads with NULs up to `count`, and leaves the text unterminated when
// the source is not shorter than `count`, as the C function does.
WCHAR* wcsncpy(WCHAR* destination, const WCHAR* source, size_t count);
WCHAR* wcstok_s(WCHAR* text, const WCHAR* delimiters, WCHAR** context);
// Bytes written (without the NUL, which is added when there is room), or the bytes needed for a null
// destination; (size_t)-1 on an unpaired surrogate.
size_t wcstombs(char* destination, const WCHAR* source, size_t size);

// The MSVC run-time's atoi, atol and strtol, whose long is 32 bits: they clamp to LONG's limits
// (errno ERANGE) where glibc's would read 64 bits or wrap. strtol takes bases 0 and 2 to 36 (EINVAL and 0
// otherwise), an optional "0x" for base 16 and 0, and stops at the first character that is not a digit
// of the base; `end`, when given, points past the last digit read, or at `text` when none was.
namespace crt {
int atoi(const char* text);
LONG atol(const char* text);
LONG strtol(const char* text, char** end, int base);
}  // namespace crt

template <size_t N>
errno_t strcpy_s(char (&destination)[N], const char* source) {
    return strcpy_s(destination, N, source);
}
template <size_t N>
errno_t strncpy_s(char (&destination)[N], const char* source, size_t count) {
    return strncpy_s(destination, N, source, count);
}
template <size_t N>
errno_t strcat_s(char (&destination)[N], const char* source) {
    return strcat_s(destination, N, source);
}
template <size_t N>
errno_t wcscpy_s(WCHAR (&destination)[N], const WCHAR* source) {
    return wcscpy_s(destination, N, source);
}
template <size_t N>
errno_t wcsncpy_s(WCHAR (&destination)[N], const WCHAR* source, size_t count) {
    return wcsncpy_s(destination, N, source, count);
}
template <size_t N>
errno_t wcscat_s(WCHAR (&destination)[N], const WCHAR* source) {
    return wcscat_s(destination, N, source);
}
