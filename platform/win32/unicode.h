// UTF-16 <-> UTF-8 conversion, the one conversion every text boundary of the stand-ins uses.
//
// Surrogate pairs are joined and split correctly; unpaired surrogates, overlong forms, truncated
// sequences and code points above U+10FFFF become U+FFFD, as Windows' own converters do.
#pragma once

#include <string>
#include <string_view>

namespace standin {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Length of a NUL-terminated UTF-16 text (0 for a null pointer).
size_t WideLength(const char16_t* text);

}  // namespace standin
