// printf-style formatting into string objects, in the CRT's MSVC dialect (platform/crt/printf.h).
//
// FormatString / FormatWString format into a zero-filled buffer of 256 characters, doubled until the
// text fits. Two things end the doubling instead of growing without end: a format the engine cannot
// use (an invalid conversion such as %n) gives the empty text, and so does a text that would need more
// than kMaxFormattedLength characters.
//
// The variadic forms are templates: each argument must be a number, a pointer or a string object
// (CString, std::string, std::u16string, passed as its text); any other object stops the build.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "platform/crt/format_args.h"

inline constexpr size_t kMaxFormattedLength = 0x2000000;

std::string FormatStringV(const char* format, va_list args);
std::u16string FormatWStringV(const char16_t* format, va_list args);

namespace tessolink::detail {
std::string FormatStringArgs(const char* format, ...);
std::u16string FormatWStringArgs(const char16_t* format, ...);
void FormatToWStringArgs(std::u16string& out, const char16_t* format, ...);
std::string StringPrintfArgsA(const char* format, ...);
std::u16string StringPrintfArgsW(const char16_t* format, ...);
}  // namespace tessolink::detail

// A null format gives the empty text.
template <class... Args>
std::string FormatString(const char* format, const Args&... args) {
    return tessolink::detail::FormatStringArgs(format, standin::crt::FormatArg(args)...);
}

template <class... Args>
std::u16string FormatWString(const char16_t* format, const Args&... args) {
    return tessolink::detail::FormatWStringArgs(format, standin::crt::FormatArg(args)...);
}

template <class... Args>
std::u16string FormatWString(const std::u16string& format, const Args&... args) {
    return tessolink::detail::FormatWStringArgs(format.c_str(), standin::crt::FormatArg(args)...);
}

// The protected-value code's own entry; it formats exactly as FormatWString does.
template <class... Args>
std::u16string FormatWStringLocal(const char16_t* format, const Args&... args) {
    return FormatWString(format, args...);
}

template <class... Args>
std::u16string FormatWStringLocal(const std::u16string& format, const Args&... args) {
    return FormatWString(format, args...);
}

// The rest of the family; nothing in the library calls them.

// Measures the text, formats it into a buffer of that size and assigns it to `out`; `out` is cleared
// when the format is invalid or no memory is available.
template <class... Args>
void FormatToWString(std::u16string& out, const char16_t* format, const Args&... args) {
    tessolink::detail::FormatToWStringArgs(out, format, standin::crt::FormatArg(args)...);
}

// Append the formatted text: first into 32 characters (wide: 64), then into the length the text needs
// plus one; nothing is appended for an invalid format or a text beyond kMaxFormattedLength.
void StringAppendVA(std::string& out, const char* format, va_list args);
void StringAppendVW(std::u16string& out, const char16_t* format, va_list args);
std::string StringPrintfVA(const char* format, va_list args);
std::u16string StringPrintfVW(const char16_t* format, va_list args);

template <class... Args>
std::string StringPrintfA(const char* format, const Args&... args) {
    return tessolink::detail::StringPrintfArgsA(format, standin::crt::FormatArg(args)...);
}

template <class... Args>
std::u16string StringPrintfW(const char16_t* format, const Args&... args) {
    return tessolink::detail::StringPrintfArgsW(format, standin::crt::FormatArg(args)...);
}
