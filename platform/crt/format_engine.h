// The one printf engine of the stand-in CRT, narrow and wide, in MSVC's dialect:
//   %s/%c take the format's own width (a wide string in a wide format); %S/%C, %ws/%wc, %ls/%lc, %hs/%hc
//   name the width explicitly; text crossing widths is converted through UTF-8 (U+FFFD for what is
//   invalid), and a precision never cuts a UTF-8 sequence or a surrogate pair;
//   %h short, %hh char, %l and %I32 32 bits, %ll, %I64, %L and %j 64 bits, %z, %t and %I pointer-sized;
//   %p 16 upper-case hex digits without a prefix; a null string prints "(null)";
//   %e %f %g %a as the C standard prints them, %a with 13 hex digits by default, long double as double.
// Left out: %n and %Z (they, an unknown conversion and a format ending in "%" make the run invalid),
// positional arguments and locales.
//
// The engine writes at most `capacity` characters, never a terminating NUL, and reports the full length
// the text has, so the callers build the _vsnprintf, _s and counting conventions on it.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace standin::crt {

struct FormatResult {
    size_t length;  // characters of the whole text, also those beyond `capacity`
    bool valid;     // false: the format was invalid; the output is unusable
};

FormatResult FormatNarrow(char* buffer, size_t capacity, const char* format, va_list args);
FormatResult FormatWide(char16_t* buffer, size_t capacity, const char16_t* format, va_list args);

}  // namespace standin::crt
