// The CRT's printf family in MSVC's dialect (see format_engine.h for the conversions), narrow and wide.
//
// Return values as MSVC gives them:
//   _vsnprintf / _vsnwprintf (count characters): the length when it is below count (NUL-terminated);
//     count when it is exactly count (no NUL); -1 when the text was longer (count characters stored, no
//     NUL). A null buffer with count 0 gives the length, as _vscprintf does.
//   _vscprintf / _vscwprintf: the length the text would have.
//   vsprintf_s / vswprintf_s (size includes the NUL): the length; a text that does not fit leaves an
//     empty buffer and gives -1 (MSVC calls its invalid-parameter handler here; we do not end the process).
//   _vsnprintf_s / _vsnwprintf_s (count = _TRUNCATE or a character limit): as much as fits (or count
//     characters), always NUL-terminated; -1 when cut.
// Every one gives -1 with errno EINVAL for a null format, an invalid conversion (%n among them) or a null
// buffer that should be written; EINVAL also leaves an empty buffer where one was given.
//
// The variadic forms are templates: each argument must be a number, a pointer or a string object (passed
// as its text); anything else stops the build (format_args.h).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/crt/format_args.h"
#include "platform/win32/types.h"

#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif

extern "C" {
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int _vscprintf(const char* format, va_list args);
int _vscwprintf(const WCHAR* format, va_list args);
int vsprintf_s(char* buffer, size_t size, const char* format, va_list args);
int vswprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, va_list args);
int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args);
int _vsnwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, va_list args);
}

namespace standin::crt {
// C variadic trampolines of the templates below; call the templates, not these.
int SnprintfArgs(char* buffer, size_t count, const char* format, ...);
int SnwprintfArgs(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int ScprintfArgs(const char* format, ...);
int ScwprintfArgs(const WCHAR* format, ...);
int SprintfSArgs(char* buffer, size_t size, const char* format, ...);
int SwprintfSArgs(WCHAR* buffer, size_t size, const WCHAR* format, ...);
int SnprintfSArgs(char* buffer, size_t size, size_t count, const char* format, ...);
int SnwprintfSArgs(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, ...);
}  // namespace standin::crt

template <class... Args>
int _snprintf(char* buffer, size_t count, const char* format, const Args&... args) {
    return standin::crt::SnprintfArgs(buffer, count, format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, const Args&... args) {
    return standin::crt::SnwprintfArgs(buffer, count, format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int _scprintf(const char* format, const Args&... args) {
    return standin::crt::ScprintfArgs(format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int _scwprintf(const WCHAR* format, const Args&... args) {
    return standin::crt::ScwprintfArgs(format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int sprintf_s(char* buffer, size_t size, const char* format, const Args&... args) {
    return standin::crt::SprintfSArgs(buffer, size, format, standin::crt::FormatArg(args)...);
}

template <size_t N, class... Args>
int sprintf_s(char (&buffer)[N], const char* format, const Args&... args) {
    return standin::crt::SprintfSArgs(buffer, N, format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int swprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, const Args&... args) {
    return standin::crt::SwprintfSArgs(buffer, size, format, standin::crt::FormatArg(args)...);
}

template <size_t N, class... Args>
int swprintf_s(WCHAR (&buffer)[N], const WCHAR* format, const Args&... args) {
    return standin::crt::SwprintfSArgs(buffer, N, format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, const Args&... args) {
    return standin::crt::SnprintfSArgs(buffer, size, count, format, standin::crt::FormatArg(args)...);
}

template <size_t N, class... Args>
int _snprintf_s(char (&buffer)[N], size_t count, const char* format, const Args&... args) {
    return standin::crt::SnprintfSArgs(buffer, N, count, format, standin::crt::FormatArg(args)...);
}

template <class... Args>
int _snwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, const Args&... args) {
    return standin::crt::SnwprintfSArgs(buffer, size, count, format, standin::crt::FormatArg(args)...);
}

template <size_t N, class... Args>
int _snwprintf_s(WCHAR (&buffer)[N], size_t count, const WCHAR* format, const Args&... args) {
    return standin::crt::SnwprintfSArgs(buffer, N, count, format, standin::crt::FormatArg(args)...);
}
