/*
 * Implements the string functions as thin entries over a few templates shared by char and WCHAR:
 * case-blind comparison, measuring, duplication, bounded copying and decimal reading. The copy
 * entries differ only in the count and the occupied length they hand to CopyInto, which decides
 * between success, truncation and an emptied destination. The wide search functions, the
 * tokenizer, wcstombs and strtol have their own loops. Failures are reported through errno or a
 * returned error code, and the tokenizer's position lives in the caller's context pointer, so
 * nothing is remembered here between calls.
 */
#include "platform/crt/string_functions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <algorithm>
#include <string>
#include <type_traits>

#include "platform/win32/codepage.h"

namespace {

// Going through the unsigned type keeps a negative char from being sign-extended: byte 0xE9
// becomes 233 and sorts after the ASCII letters. Folding is to lower case, so "_" (95) sorts
// before every letter.
template <class Char>
unsigned FoldAscii(Char c) {
    auto unit = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c));
    return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit;
}

template <class Char>
int CompareNoCase(const Char* left, const Char* right, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        unsigned a = FoldAscii(left[i]);
        unsigned b = FoldAscii(right[i]);
        if (a != b) return a < b ? -1 : 1;
        // Both characters are equal at this point, so one zero means both texts ended together.
        // The unbounded entries pass SIZE_MAX and rely on this stop.
        if (a == 0) return 0;
    }
    return 0;
}

template <class Char>
size_t Length(const Char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The limit is tested before the character is read, so a text without a NUL is fine as long as it
// has `limit` readable characters. A result equal to the limit means no NUL was found.
template <class Char>
size_t BoundedLength(const Char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// The copy comes from malloc and belongs to the caller, who releases it with free. The byte count
// includes the NUL: three WCHARs take (3 + 1) * 2 = 8 bytes.
template <class Char>
Char* Duplicate(const Char* text) {
    if (text == nullptr) return nullptr;
    size_t bytes = (Length(text) + 1) * sizeof(Char);
    auto* copy = static_cast<Char*>(std::malloc(bytes));
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(copy, text, bytes);
    return copy;
}

// The core of the _s copies: append at most `count` characters of `source` (_TRUNCATE: what fits) to the
// text that already occupies `used` characters of `destination`.
template <class Char>
errno_t CopyInto(Char* destination, size_t size, size_t used, const Char* source, size_t count) {
    if (destination == nullptr || size == 0) return EINVAL;
    if (source == nullptr) {
        destination[0] = 0;
        // A null source is accepted only when nothing was to be copied; the destination still
        // becomes an empty text.
        return count == 0 ? 0 : EINVAL;
    }
    if (used >= size) {  // an unterminated destination for the append forms
        destination[0] = 0;
        return EINVAL;
    }
    size_t take = BoundedLength(source, count);
    // One character is held back for the NUL: size 8 with 3 used leaves room for 4. The check
    // above guarantees that the subtraction cannot wrap.
    size_t room = size - used - 1;
    if (take > room) {
        // For the append forms this also discards the text that was there before, since the whole
        // destination is emptied.
        if (count != _TRUNCATE) {
            destination[0] = 0;
            return ERANGE;
        }
        std::memcpy(destination + used, source, room * sizeof(Char));
        destination[used + room] = 0;
        return STRUNCATE;
    }
    std::memcpy(destination + used, source, take * sizeof(Char));
    destination[used + take] = 0;
    return 0;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
template <class Char>
bool IsBlank(Char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of a digit of bases up to 36, or 36 for any other character.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 36;
}

// atoi's reading: white space, one sign, the decimal digits; a value past the limits is clamped.
template <class Char, class Result>
Result ReadDecimal(const Char* text) {
    if (text == nullptr) {
        errno = EINVAL;
        return 0;
    }
    while (IsBlank(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<Result>::max());
    // The negative side reaches one further than the positive: for a 32-bit result the limits are
    // 2147483648 and 2147483647.
    const uint64_t limit = negative ? kMax + 1 : kMax;
    uint64_t value = 0;
    bool clamped = false;
    for (; *text >= '0' && *text <= '9'; ++text) {
        auto digit = static_cast<uint64_t>(*text - '0');
        // Tests before multiplying, so value never exceeds the limit. For a limit of 2147483647
        // and value 214748364, digit 7 gives (limit - 7) / 10 = 214748364 and is accepted, while
        // digit 8 gives 214748363 and clamps.
        if (value > (limit - digit) / 10) {
            clamped = true;
            value = limit;
        } else if (!clamped) {
            value = value * 10 + digit;
        }
    }
    if (clamped) errno = ERANGE;
    // The magnitude kMax + 1 does not fit in Result, so the minimum is returned directly instead
    // of being cast and negated.
    if (negative) return value == kMax + 1 ? std::numeric_limits<Result>::min() : -static_cast<Result>(value);
    return static_cast<Result>(value);
}

}  // namespace

extern "C" {

int _stricmp(const char* left, const char* right) { return CompareNoCase(left, right, SIZE_MAX); }
int _strnicmp(const char* left, const char* right, size_t count) { return CompareNoCase(left, right, count); }
char* _strdup(const char* text) { return Duplicate(text); }

// SIZE_MAX - 1 means no practical limit yet differs from _TRUNCATE, so an overlong source fails
// with ERANGE instead of being cut.
errno_t strcpy_s(char* destination, size_t size, const char* source) {
    return CopyInto(destination, size, 0, source, SIZE_MAX - 1);
}
errno_t strncpy_s(char* destination, size_t size, const char* source, size_t count) {
    return CopyInto(destination, size, 0, source, count);
}
errno_t strcat_s(char* destination, size_t size, const char* source) {
    // The search for the end stops at size; an unterminated destination then yields used == size,
    // which CopyInto rejects. A null destination must not be measured and is left for CopyInto to
    // refuse.
    size_t used = destination != nullptr ? BoundedLength(destination, size) : 0;
    return CopyInto(destination, size, used, source, SIZE_MAX - 1);
}
int64_t _atoi64(const char* text) { return ReadDecimal<char, int64_t>(text); }

int _wcsicmp(const WCHAR* left, const WCHAR* right) { return CompareNoCase(left, right, SIZE_MAX); }
int _wcsnicmp(const WCHAR* left, const WCHAR* right, size_t count) { return CompareNoCase(left, right, count); }
WCHAR* _wcsdup(const WCHAR* text) { return Duplicate(text); }

errno_t wcscpy_s(WCHAR* destination, size_t size, const WCHAR* source) {
    return CopyInto(destination, size, 0, source, SIZE_MAX - 1);
}
errno_t wcsncpy_s(WCHAR* destination, size_t size, const WCHAR* source, size_t count) {
    return CopyInto(destination, size, 0, source, count);
}
errno_t wcscat_s(WCHAR* destination, size_t size, const WCHAR* source) {
    size_t used = destination != nullptr ? BoundedLength(destination, size) : 0;
    return CopyInto(destination, size, used, source, SIZE_MAX - 1);
}
int _wtoi(const WCHAR* text) { return ReadDecimal<WCHAR, int>(text); }
LONG _wtol(const WCHAR* text) { return ReadDecimal<WCHAR, LONG>(text); }
int64_t _wtoi64(const WCHAR* text) { return ReadDecimal<WCHAR, int64_t>(text); }

}  // extern "C"

size_t wcslen(const WCHAR* text) { return Length(text); }
size_t wcsnlen(const WCHAR* text, size_t limit) { return BoundedLength(text, limit); }
int wcscmp(const WCHAR* left, const WCHAR* right) { return wcsncmp(left, right, SIZE_MAX); }

// Compares 16-bit units, not code points, so a surrogate pair sorts below a character from U+E000
// to U+FFFF.
int wcsncmp(const WCHAR* left, const WCHAR* right, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
        if (left[i] == 0) return 0;
    }
    return 0;
}

const WCHAR* wcschr(const WCHAR* text, WCHAR c) {
    for (;; ++text) {
        // The match is tested before the end, so searching for 0 returns the terminator, not null.
        if (*text == c) return text;
        if (*text == 0) return nullptr;
    }
}
// The cast to const selects the other overload; without it this function would call itself
// endlessly.
WCHAR* wcschr(WCHAR* text, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(text), c)); }

const WCHAR* wcsrchr(const WCHAR* text, WCHAR c) {
    const WCHAR* found = nullptr;
    for (;; ++text) {
        // As in wcschr, the terminator itself can be the match.
        if (*text == c) found = text;
        if (*text == 0) return found;
    }
}
WCHAR* wcsrchr(WCHAR* text, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(text), c)); }

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* pattern) {
    std::u16string_view haystack(text);
    // An empty pattern is found at position 0 and returns text itself.
    size_t at = haystack.find(pattern);
    return at == std::u16string_view::npos ? nullptr : text + at;
}
WCHAR* wcsstr(WCHAR* text, const WCHAR* pattern) {
    return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(text), pattern));
}

WCHAR* wcsncpy(WCHAR* destination, const WCHAR* source, size_t count) {
    size_t take = BoundedLength(source, count);
    std::memcpy(destination, source, take * sizeof(WCHAR));
    for (size_t i = take; i < count; ++i) destination[i] = 0;
    return destination;
}

// Splits the text in place and keeps the resume point in *context; pass null as text to continue.
// For ",a,,b" with delimiter "," the calls return "a", "b" and then null, since runs of delimiters
// are skipped and empty fields are not reported. The explicit tests for 0 are needed because
// wcschr would match the terminator of the delimiters.
WCHAR* wcstok_s(WCHAR* text, const WCHAR* delimiters, WCHAR** context) {
    if (context == nullptr || delimiters == nullptr || (text == nullptr && *context == nullptr)) {
        errno = EINVAL;
        return nullptr;
    }
    WCHAR* at = text != nullptr ? text : *context;
    while (*at != 0 && wcschr(delimiters, *at) != nullptr) ++at;
    if (*at == 0) {
        *context = at;
        return nullptr;
    }
    WCHAR* token = at;
    while (*at != 0 && wcschr(delimiters, *at) == nullptr) ++at;
    // Steps past the delimiter only if there was one. At the end of the text the context stays on
    // the NUL, so the next call returns null instead of reading beyond it.
    if (*at != 0) *at++ = 0;
    *context = at;
    return token;
}

size_t wcstombs(char* destination, const WCHAR* source, size_t size) {
    if (source == nullptr) {
        errno = EINVAL;
        return static_cast<size_t>(-1);
    }
    // WideCharToMultiByte takes its length as an int, hence the cap.
    int length = static_cast<int>(std::min<size_t>(Length(source), INT_MAX - 1));
    // A zero length has to be answered here, because WideCharToMultiByte reports it as an error
    // with the same 0 that signals a bad surrogate below.
    if (length == 0) {
        if (destination != nullptr && size > 0) destination[0] = 0;
        return 0;
    }
    // This sizing pass also validates the whole source, so an unpaired surrogate fails before the
    // destination is touched.
    int needed = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, source, length, nullptr, 0, nullptr, nullptr);
    if (needed == 0) {
        errno = EILSEQ;
        return static_cast<size_t>(-1);
    }
    if (destination == nullptr) return static_cast<size_t>(needed);
    // A destination that is too small receives the whole characters that fit.
    size_t bytes = 0;
    int units = 0;
    while (units < length) {
        bool pair = units + 1 < length && source[units] >= 0xD800 && source[units] <= 0xDBFF &&
                    source[units + 1] >= 0xDC00 && source[units + 1] <= 0xDFFF;
        // These are the UTF-8 widths and must agree with what the conversion below writes. For
        // "a", U+00E9 and U+20AC the widths are 1, 2 and 3; with size 5 the loop stops at 3 bytes
        // and 2 units, and the NUL goes to index 3.
        size_t width = pair ? 4 : source[units] < 0x80 ? 1 : source[units] < 0x800 ? 2 : 3;
        if (bytes + width > size) break;
        bytes += width;
        units += pair ? 2 : 1;
    }
    if (units > 0) WideCharToMultiByte(CP_ACP, 0, source, units, destination, static_cast<int>(bytes), nullptr, nullptr);
    if (bytes < size) destination[bytes] = 0;
    return bytes;
}

namespace crt {
int atoi(const char* text) { return ReadDecimal<char, int>(text); }
LONG atol(const char* text) { return ReadDecimal<char, LONG>(text); }

LONG strtol(const char* text, char** end, int base) {
    // Set first, so the error return and the return without digits both leave end at the start of
    // the text, ahead of any blanks or sign.
    if (end != nullptr) *end = const_cast<char*>(text);
    if (text == nullptr || base < 0 || base == 1 || base > 36) {
        errno = EINVAL;
        return 0;
    }
    const char* at = text;
    while (IsBlank(*at)) ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    // A "0x" counts as the prefix only when a hexadecimal digit follows; otherwise the "0" is the number.
    const bool hexPrefix = at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && DigitValue(at[2]) < 16;
    // Base 0 reads "0x1F" as hexadecimal, "017" as octal and "42" as decimal. "0xg" has no valid
    // prefix, so it is read as octal 0 and end points at the "x".
    if (base == 0) base = hexPrefix ? 16 : at[0] == '0' ? 8 : 10;
    if (base == 16 && hexPrefix) at += 2;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<LONG>::max());
    const uint64_t limit = negative ? kMax + 1 : kMax;
    uint64_t value = 0;
    bool clamped = false;
    const char* first = at;
    for (int digit; (digit = DigitValue(*at)) < base; ++at) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > limit) clamped = true;
        // Holding value at the limit keeps the next multiplication far inside 64 bits, while the
        // loop still consumes the remaining digits so that end lands after them.
        if (clamped) value = limit;
    }
    if (at == first) return 0;  // no digits: nothing is read
    if (end != nullptr) *end = const_cast<char*>(at);
    if (clamped) errno = ERANGE;
    if (negative) return value == kMax + 1 ? std::numeric_limits<LONG>::min() : -static_cast<LONG>(value);
    return static_cast<LONG>(value);
}
}  // namespace crt
