/*
 * Pins down the printf family in narrow and wide form: Microsoft's own conventions, agreement with
 * the C library elsewhere, and the differing rules for truncation and errors. Most tests go
 * through the helpers N and W, which measure the text with the counting function, format it into a
 * buffer of that size and check that both passes agree. The last tests call the buffer functions
 * directly, because there the return value, the terminator and the leftover buffer contents are
 * what matters.
 */
#include "platform/crt/printf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/unicode.h"

namespace {

// The whole text of a narrow / wide format, through the counting mode and a buffer of that size.
template <class... Args>
std::string N(const char* format, const Args&... args) {
    // A negative count marks a rejected format. The marker text returned for it makes a table row
    // fail visibly instead of comparing an empty string.
    int length = _scprintf(format, args...);
    if (length < 0) return "<invalid>";
    // One element more than the text, so that the terminator fits. With the length equal to the
    // count, _snprintf would store no NUL, and with less room it would return -1.
    std::string out(static_cast<size_t>(length) + 1, '\0');
    int written = _snprintf(out.data(), out.size(), format, args...);
    EXPECT_EQ(written, length) << format;
    // Drops the terminator, so that comparisons see the text alone.
    out.resize(static_cast<size_t>(length));
    return out;
}

template <class... Args>
std::u16string W(const char16_t* format, const Args&... args) {
    // Works as N does, with lengths counted in UTF-16 units instead of bytes.
    int length = _scwprintf(format, args...);
    if (length < 0) return u"<invalid>";
    std::u16string out(static_cast<size_t>(length) + 1, u'\0');
    int written = _snwprintf(out.data(), out.size(), format, args...);
    EXPECT_EQ(written, length) << standin::Utf16ToUtf8(format);
    out.resize(static_cast<size_t>(length));
    return out;
}

// The actual text is formatted while the table is being built, so every row has already run before
// the first comparison.
struct NarrowCase {
    std::string actual;
    std::string expected;
};

struct WideCase {
    std::u16string actual;
    std::u16string expected;
};

// Typed constants, because a bare nullptr would be deduced as std::nullptr_t and not as a pointer
// to narrow or wide text.
const char* const kNullText = nullptr;
const char16_t* const kNullWide = nullptr;

TEST(Printf, MsvcConventionsInANarrowFormat) {
    // Narrow integer sizes keep the low bits: 70000 - 65536 = 4464 for %hd, 200 - 256 = -56 for
    // %hhd and 300 - 256 = 44 for %hhu. In the same way %lx prints 2 for 0x100000002. Width
    // applies to %p after its 16 digits are made, so %20p adds four spaces in front and %-18p two
    // behind. A precision also cuts the "(null)" text, leaving "(nu" for %.3s.
    const NarrowCase cases[] = {
        // %s takes the format's width; %S, %ws and %ls a wide string; %hs a narrow one.
        {N("%s|%hs", "abc", "d\xC3\xA9"), "abc|d\xC3\xA9"},
        {N("%S|%ws|%ls", u"\u00E9", u"x\U0001F600", u"\u20AC"), "\xC3\xA9|x\xF0\x9F\x98\x80|\xE2\x82\xAC"},
        {N("%C|%wc|%c|%hc", u'\u00E9', u'w', 'n', 'h'), "\xC3\xA9|w|n|h"},
        // A null string prints "(null)", in either width.
        {N("%s|%ws", kNullText, kNullWide), "(null)|(null)"},
        {N("%.3s", kNullText), "(nu"},
        // %p: 16 upper-case hex digits, no prefix.
        {N("%p", reinterpret_cast<void*>(uintptr_t{0x1234abcd})), "000000001234ABCD"},
        {N("%p|%20p|%-18p|", static_cast<void*>(nullptr), reinterpret_cast<void*>(uintptr_t{0xAB}),
           reinterpret_cast<void*>(uintptr_t{1})),
         "0000000000000000|    00000000000000AB|0000000000000001  |"},
        // %l is 32 bits (a long on Windows); the argument after it stays in step.
        {N("%ld|%lu|%lx|%d", LONG{-1}, DWORD{0xFFFFFFFF}, DWORD{0xBEEF}, 7), "-1|4294967295|beef|7"},
        {N("%lx", uint64_t{0x100000002}), "2"},
        // %ll and %I64 read 64 bits; %I32 32 bits; %z, %I and %t read size_t.
        {N("%lld|%I64d|%llu|%I64x", INT64_MIN, int64_t{-2}, UINT64_MAX, uint64_t{0xFEDCBA9876543210}),
         "-9223372036854775808|-2|18446744073709551615|fedcba9876543210"},
        {N("%I32d|%I32u", -5, 4000000000u), "-5|4000000000"},
        {N("%zu|%Iu|%Ix|%td", SIZE_MAX, size_t{12}, size_t{0xFFFFFFFFFF}, ptrdiff_t{-3}),
         "18446744073709551615|12|ffffffffff|-3"},
        {N("%hd|%hu|%hhd|%hhu", 70000, 70000, 200, 300), "4464|4464|-56|44"},
        {N("100%%"), "100%"},
    };
    for (const NarrowCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Printf, MsvcConventionsInAWideFormat) {
    // The meanings of %s and %S swap with the width of the format, while %hs, %ws and %ls name a
    // fixed width. In the last row the sign counts towards the zero-padded width, so -42 under
    // %05d becomes "-0042", five characters in all.
    const WideCase cases[] = {
        // %s in a wide format takes a wide string; %S and %hs a narrow one; %ws and %ls wide.
        {W(u"%s_%u", u"name", 5u), u"name_5"},
        {W(u"%S|%hs|%ws|%ls", "\xC3\xA9", "\xF0\x9F\x98\x80", u"w", u"l"), u"\u00E9|\U0001F600|w|l"},
        {W(u"%c|%C|%hc|%lc", u'\u20AC', 'n', 'h', u'l'), u"\u20AC|n|h|l"},
        {W(u"%s|%S|%.2s", kNullWide, kNullText, kNullWide), u"(null)|(null)|(n"},
        {W(u"%p", reinterpret_cast<void*>(uintptr_t{0xfeedface})), u"00000000FEEDFACE"},
        {W(u"%ld|%lu|%d", LONG{-7}, DWORD{0x80000000}, 3), u"-7|2147483648|3"},
        {W(u"%lld|%I64u", INT64_MAX, UINT64_MAX), u"9223372036854775807|18446744073709551615"},
        {W(u"%zu|%Id", SIZE_MAX, ptrdiff_t{-1}), u"18446744073709551615|-1"},
        {W(u"%5s|%-5s|%05d", u"ab", u"cd", -42), u"   ab|cd   |-0042"},
    };
    for (const WideCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// A precision counts the output's own units and never cuts a character in two.
TEST(Printf, PrecisionAcrossWidthsKeepsCharactersWhole) {
    // The units here are UTF-8 bytes. U+00E9 takes two, so a precision of 1 prints nothing, and
    // U+1F600 takes four, so 3 prints nothing either. An unpaired surrogate turns into U+FFFD,
    // which takes three bytes and therefore appears under %.3ws but not under %.1ws. Width is
    // applied after the cut: %6.2ws keeps "ab" and adds four spaces.
    const NarrowCase narrow[] = {
        {N("%.1ws|", u"\u00E9"), "|"},
        {N("%.2ws|", u"\u00E9x"), "\xC3\xA9|"},
        {N("%.3ws|", u"\U0001F600"), "|"},
        {N("%.4ws|", u"\U0001F600z"), "\xF0\x9F\x98\x80|"},
        {N("%.1ws|", std::u16string(1, char16_t(0xD800)).c_str()), "|"},
        {N("%.3ws|", std::u16string(1, char16_t(0xD800)).c_str()), "\xEF\xBF\xBD|"},
        {N("%6.2ws|", u"abc"), "    ab|"},
    };
    for (const NarrowCase& c : narrow) EXPECT_EQ(c.actual, c.expected);
    // The units here are UTF-16 code units, whatever the byte length of the narrow source. U+1F600
    // needs a surrogate pair and so a precision of 2, while three euro signs fit in 3 although
    // they come from nine bytes. The broken sequence E2 82 becomes one U+FFFD, which leaves room
    // for the "a" after it.
    const WideCase wide[] = {
        {W(u"%.1S|", "\xF0\x9F\x98\x80"), u"|"},
        {W(u"%.2S|", "\xF0\x9F\x98\x80!"), u"\U0001F600|"},
        {W(u"%.1S|", "\xC3\xA9" "abc"), u"\u00E9|"},
        {W(u"%.3S|", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"), u"\u20AC\u20AC\u20AC|"},
        {W(u"%.2S|", "\xE2\x82" "a"), u"\uFFFDa|"},
        {W(u"%.0S|", "abc"), u"|"},
        {W(u"%.2s|", u"\U0001F600"), u"\U0001F600|"},
    };
    for (const WideCase& c : wide) EXPECT_EQ(c.actual, c.expected);
}

// A narrow argument with a precision is read no further than the result needs: an unterminated buffer is
// safe under AddressSanitizer.
TEST(Printf, PrecisionReadsNoFurtherThanNeeded) {
    // There is no terminator: the three bytes make exactly two output units, so looking for a
    // third would read past the array. W formats twice, which puts both the counting pass and the
    // writing pass to this test.
    const char bytes[3] = {'a', '\xC3', '\xA9'};
    EXPECT_EQ(W(u"%.2S", bytes), u"a\u00E9");
    const char16_t units[2] = {u'x', u'y'};
    EXPECT_EQ(N("%.2ws", units), "xy");
    EXPECT_EQ(N("%.2s", "xyz"), "xy");
}

// Everything outside MSVC's own conventions prints as the C standard says: compare with glibc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(Printf, NumbersAgreeWithTheCStandard) {
    const char* const integerFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-+8.3d|",
                                          "%.0d", "%x", "%#x", "%#X", "%#o", "%o", "%#.0o", "%08.3x", "%u", "%+u"};
    // Zero matters for the formats with precision 0, where %.0d prints no digits at all, and
    // INT_MIN because its magnitude does not fit in an int. Negative values show their two's
    // complement bits under %x, %o and %u.
    const int integers[] = {0, 1, -1, 42, -42, 255, INT_MAX, INT_MIN};
    for (const char* format : integerFormats) {
        for (int value : integers) {
            char expected[64];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(N(format, value), expected) << format << " " << value;
        }
    }
    const char* const floatFormats[] = {"%f",   "%.0f",  "%#.0f", "%10.3f", "%-10.2f|", "%+.1f", "% f",   "%010.2f",
                                        "%e",   "%.0e",  "%#.0e", "%E",     "%.12e",    "%g",    "%G",    "%.0g",
                                        "%.1g", "%#g",   "%#.3g", "%.10g",  "%g",       "%15g",  "%-+12.4G|", "%.30f",
                                        "%F",   "%.17g", "%a",    "%.3a",   "%A",       "%.0a"};
    // 0.5 and 2.5 are exact ties under %.0f and round to the even neighbours 0 and 2. 5e-324 is
    // the smallest subnormal, -0.0 must keep its sign, and 999999.4 stays just below the point
    // where %g moves to an exponent. NaN is compared separately after the loop.
    const double floats[] = {0.0,    -0.0,   1.0,   -1.5,    0.1,      123456789.0,  1e-5,     1e-4,
                             1e21,   1e300,  5e-324, 2.5,    0.5,      999999.4,     1e100 / 3, 3.14159265358979,
                             INFINITY, -INFINITY};
    for (const char* format : floatFormats) {
        // The hexadecimal formats in this list end with their conversion letter, so the last
        // character is enough to recognise them.
        bool hex = format[std::char_traits<char>::length(format) - 1] == 'a' ||
                   format[std::char_traits<char>::length(format) - 1] == 'A';
        for (double value : floats) {
            if (hex && std::string(format).find('.') == std::string::npos) continue;  // MSVC's default precision
            // The longest text is 1e300 under %.30f: 301 digits, a point and 30 decimals, 332
            // characters, which fits.
            char expected[512];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(N(format, value), expected) << format << " " << value;
        }
    }
    EXPECT_EQ(N("%f|%F", NAN, NAN), "nan|NAN");
    // Rounding up to the next power of ten keeps the '#' form's zeros (glibc drops them here).
    EXPECT_EQ(N("%#g|%g", 999999.5, 999999.5), "1.00000e+06|1e+06");
}
#pragma GCC diagnostic pop

TEST(Printf, HexFloatsTakeThirteenDigitsByDefault) {
    // The 52 fraction bits of a double fill 13 hexadecimal digits, and all of them are printed
    // even when they are zero.
    EXPECT_EQ(N("%a", 1.0), "0x1.0000000000000p+0");
    EXPECT_EQ(N("%A", -0.5), "-0X1.0000000000000P-1");
    EXPECT_EQ(W(u"%.1a", 1.5), u"0x1.8p+0");
}

TEST(Printf, PrecisionBeyondTheComputedDigitsIsZeros) {
    std::string text = N("%.1200f", 0.5);
    // "0." and 1200 decimals make 1202 characters. After the 5 at index 2, everything must be
    // zeros.
    ASSERT_EQ(text.size(), 1202u);
    EXPECT_EQ(text.substr(0, 4), "0.50");
    EXPECT_EQ(text.find_first_not_of('0', 3), std::string::npos);
    std::string scientific = N("%.1105e", 1.0);
    // One digit, the point, 1105 decimals and the four characters of "e+00" add up to 1111.
    EXPECT_EQ(scientific.size(), 1111u);
    EXPECT_EQ(scientific.substr(scientific.size() - 5), "0e+00");
}

TEST(Printf, StarWidthAndPrecision) {
    // A negative width taken from the arguments means left alignment, so -3 prints 9 as "9  ". A
    // negative precision counts as none given, so -1 prints "xyz" whole.
    EXPECT_EQ(N("%*d|%-*d|%*d|", 4, 7, 3, 8, -3, 9), "   7|8  |9  |");
    EXPECT_EQ(N("%.*s|%.*s", 2, "abcdef", -1, "xyz"), "ab|xyz");
    EXPECT_EQ(W(u"%*s", 3, u"a"), u"  a");
}

TEST(Printf, InvalidFormatsGiveMinusOneAndAnEmptyBuffer) {
    // Refused are %n, a lone % at the end, unknown letters, and a width or precision of
    // 2147483648, one more than INT_MAX.
    const char* const invalid[] = {"%n", "abc%", "%y", "%Z", "%2147483648d", "%.2147483648d"};
    for (const char* format : invalid) {
        // Starts with text in it, so that an empty string afterwards proves the failing call wrote
        // the terminator. The count staying 0 shows that %n stored nothing through its pointer.
        char buffer[16] = "untouched";
        int count = 0;
        EXPECT_EQ(_scprintf(format, &count), -1) << format;
        errno = 0;
        EXPECT_EQ(_snprintf(buffer, sizeof buffer, format, &count), -1) << format;
        EXPECT_EQ(errno, EINVAL) << format;
        EXPECT_STREQ(buffer, "") << format;
        EXPECT_EQ(count, 0);
    }
    char16_t wide[8] = u"keep";
    EXPECT_EQ(_snwprintf(wide, 8, u"%n", &wide), -1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(_scprintf(nullptr), -1);
}

// _vsnprintf: below count, NUL-terminated length; exactly count, no NUL; above, -1 with count stored.
TEST(Printf, SnprintfReportsTruncationAsMinusOne) {
    struct Case {
        size_t count;
        int result;
        std::string stored;  // the buffer's first `count` characters afterwards
    };
    // With count 8 the five letters and a NUL are stored and the last two '#' stay as they were.
    // With 5 there is no room for the NUL, yet the result is still 5. With 4 or 0 the text does
    // not fit and the result is -1.
    const Case cases[] = {{8, 5, std::string("hello\0##", 8)}, {5, 5, "hello"}, {4, -1, "hell"}, {0, -1, ""}};
    for (const Case& c : cases) {
        char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        EXPECT_EQ(_snprintf(buffer, c.count, "%s", "hello"), c.result) << c.count;
        // Built from a pointer and a length, because the buffer may have no terminator and the
        // bytes after one must be compared as well.
        EXPECT_EQ(std::string(buffer, c.count), c.stored) << c.count;
        char16_t wide[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
        EXPECT_EQ(_snwprintf(wide, c.count, u"%s", u"hello"), c.result) << c.count;
        EXPECT_EQ(std::u16string(wide, c.count), standin::Utf8ToUtf16(c.stored)) << c.count;
    }
    // A null buffer with count 0 asks for the length, unlike the real buffer with count 0 above,
    // which reports truncation.
    EXPECT_EQ(_snprintf(nullptr, 0, "%d", 12345), 5);
}

TEST(Printf, SecureFormsTerminateAndRefuseWhatDoesNotFit) {
    // Six elements hold "12345" and its NUL exactly. One digit more is refused as a whole: the
    // buffer becomes empty and is not left with a cut number.
    char buffer[6] = "#####";
    EXPECT_EQ(sprintf_s(buffer, "%d", 12345), 5);
    EXPECT_STREQ(buffer, "12345");
    errno = 0;
    EXPECT_EQ(sprintf_s(buffer, "%d", 123456), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_STREQ(buffer, "");

    char16_t wide[261];
    EXPECT_EQ(swprintf_s(wide, u"%s_%d", u"\\\\.\\pipe\\KC", 3), 13);
    EXPECT_EQ(std::u16string(wide), u"\\\\.\\pipe\\KC_3");
    EXPECT_EQ(swprintf_s(wide, 4, u"%s", u"abcd"), -1);
    EXPECT_EQ(wide[0], 0);

    // _TRUNCATE keeps what fits; a count limits the characters; both stay terminated.
    char limited[128];
    // The array size, 128, is deduced and 127 is the count, so 127 characters and a NUL are
    // stored. The result is -1 because 200 were asked for.
    EXPECT_EQ(_snprintf_s(limited, 127, "%s", std::string(200, 'x').c_str()), -1);
    EXPECT_EQ(std::string(limited), std::string(127, 'x'));
    EXPECT_EQ(_snprintf_s(limited, sizeof limited, _TRUNCATE, "%s", std::string(200, 'y').c_str()), -1);
    EXPECT_EQ(std::string(limited), std::string(127, 'y'));
    EXPECT_EQ(_snwprintf_s(wide, 4, _TRUNCATE, u"%s", u"abcdef"), -1);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(_snwprintf_s(wide, 4, _TRUNCATE, u"%s", u"ab"), 2);
    EXPECT_EQ(_snwprintf_s(wide, 4, 5, u"%s", u"abcdef"), -1);  // count past the buffer: as swprintf_s
    EXPECT_EQ(wide[0], 0);
}

}  // namespace
