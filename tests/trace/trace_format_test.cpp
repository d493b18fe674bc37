/*
 * Pins down the trace engine's own printf dialect, which differs from the standard one in padding,
 * prefixes and unknown conversions. The Format helper renders one message into a local buffer, and
 * a table compares the results with the expected text. The tests after it call the formatter
 * directly, because they depend on the size of the output buffer: where a message is cut, how the
 * cut is marked and what is left untouched.
 */
#include "common/tessolink/runtime/trace_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using tessolink::trace::TraceFormatMessageArgs;

// The returned count must leave out the terminator and agree with strlen, so every case in the
// table checks the length as well as the text.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[256];
    size_t n = TraceFormatMessageArgs(buffer, sizeof buffer, format, args...);
    EXPECT_EQ(n, std::strlen(buffer)) << format;
    return std::string(buffer, n);
}

struct Case {
    const char* name;
    std::string got;
    std::string want;
};

TEST(TraceFormat, EngineDialectTable) {
    // The low 32 bits of this value are zero, so a "%lld" that read just an int would print 0.
    const int64_t twoTo40 = int64_t{1} << 40;
    const int64_t lowBits = (int64_t{1} << 40) | 0xFFFFFFFE;  // low 32 bits read as an int: -2
    // Rules that are easy to break: zero padding in "%08X" gives eight digits after the 0x, ten
    // characters in all, while blank padding in "%6x" counts the 0x within the six. Strings and
    // characters stay right-aligned even with a minus. An unknown letter is dropped without taking
    // an argument, and the text after it is copied, so "%.2f" prints "2f". The w without an s does
    // take its argument. A conversion cut off by the end of the format prints nothing.
    const Case cases[] = {
        {"d negative", Format("%d", -5), "-5"},
        {"zero pad", Format("%04d", 7), "0007"},
        {"left", Format("%-4d", 7), "7   "},
        {"x prefix", Format("%x", 255), "0xff"},
        {"X width counts prefix", Format("%08X", 255), "0x000000FF"},
        {"x blank width counts prefix", Format("%6x", 255), "  0xff"},
        {"x left", Format("%-7x|", 255), "0xff   |"},
        {"s right", Format("%5s", "ab"), "   ab"},
        {"s minus still right", Format("%-5s", "ab"), "   ab"},
        {"s null prints nothing", Format("[%5s]", static_cast<const char*>(nullptr)), "[]"},
        {"precision skipped", Format("%5.1f", 1.5), "1f"},
        {"precision .2f", Format("%.2f", 1.5), "2f"},
        {"lld", Format("%lld", twoTo40), "1099511627776"},
        {"ld reads an int", Format("%ld", lowBits), "-2"},
        {"width shorter than number", Format("%3d", -123), "-123"},
        {"ws accented", Format("%ws", u"\u00e9"), "\xC3\xA9"},
        {"S accented", Format("<%S>", u"caf\u00e9"), "<caf\xC3\xA9>"},
        {"S no width", Format("%10S", u"ab"), "ab"},
        {"S null", Format("[%S]", static_cast<const char16_t*>(nullptr)), "[]"},
        {"S surrogate pair", Format("%S", u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {"S lone surrogate", Format("%S", u"a\xD800z"), "a\xEF\xBF\xBDz"},
        {"p null", Format("%p", static_cast<void*>(nullptr)), "0x0000000000000000"},
        {"p value", Format("%p", reinterpret_cast<void*>(uintptr_t{0xABC})), "0x0000000000000ABC"},
        {"p ignores width", Format("%4p", reinterpret_cast<void*>(uintptr_t{1})), "0x0000000000000001"},
        {"i like d", Format("%i", -42), "-42"},
        {"u", Format("%u", 4294967295u), "4294967295"},
        {"llu", Format("%llu", UINT64_MAX), "18446744073709551615"},
        {"llx", Format("%llx", uint64_t{0x1234567890abcdef}), "0x1234567890abcdef"},
        {"most negative", Format("%lld", INT64_MIN), "-9223372036854775808"},
        {"int min", Format("%d", INT_MIN), "-2147483648"},
        {"negative zero pad keeps width", Format("%05d", -42), "-0042"},
        {"negative zero pad digit never gives way", Format("%03d", -123), "-123"},
        {"blank pad", Format("% 4d", 7), "   7"},
        {"zero pad capped at 32", Format("%040d", 1), std::string(31, '0') + "1"},
        {"star width", Format("%*d|", 4, 7), "   7|"},
        {"negative star is left", Format("%*d|", -4, 7), "7   |"},
        {"minus star", Format("%-*d|", 4, 7), "7   |"},
        {"c width", Format("%3c", 'x'), "  x"},
        {"c minus still right", Format("%-3c", 'x'), "  x"},
        {"plus unknown", Format("%+d", 5), "d"},
        {"z unknown", Format("%zu", size_t{5}), "u"},
        {"I64 unknown", Format("%I64d", int64_t{5}), "64d"},
        {"h unknown", Format("%hd", 5), "d"},
        {"n skipped", Format("a%nb"), "ab"},
        {"percent", Format("100%%"), "100%"},
        {"unknown takes no argument", Format("%f %d", 9), " 9"},
        {"w without s takes its argument", Format("%wd %d", u"x", 3), "d 3"},
        {"ends after percent", Format("abc%"), "abc"},
        {"ends after pad", Format("abc%0"), "abc"},
        {"ends after minus", Format("abc%-"), "abc"},
        {"ends after l", Format("abc%l"), "abc"},
        {"ends after ll", Format("abc%ll"), "abc"},
        {"ends after w", Format("abc%w"), "abc"},
        {"ends after width", Format("abc%12"), "abc"},
        {"huge width is bounded", Format("%99999999999999d", 1).substr(0, 3), "   "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The 16384 bytes hold 16380 characters of text, three dots and the terminator. The buffer is
// filled with another byte beforehand, so a missing terminator would show up as a longer string.
TEST(TraceFormat, LongMessageIsCutWithMark) {
    std::string format(20000, 'a');
    std::string buffer(16384, '\xEE');
    size_t n = TraceFormatMessageArgs(buffer.data(), buffer.size(), format.c_str());
    ASSERT_EQ(n, 16383u);
    EXPECT_EQ(std::string(buffer.c_str()), std::string(16380, 'a') + "...");
}

// Eight bytes hold seven characters and the terminator. An eighth character costs four in all:
// "12345678" keeps "1234" to make room for the dots.
TEST(TraceFormat, TextThatJustFitsIsNotMarked) {
    char buffer[8];
    EXPECT_EQ(TraceFormatMessageArgs(buffer, sizeof buffer, "%s", "1234567"), 7u);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(TraceFormatMessageArgs(buffer, sizeof buffer, "%s", "12345678"), 7u);
    EXPECT_STREQ(buffer, "1234...");
}

// With a null format the buffer keeps its old text: not even a terminator is written.
TEST(TraceFormat, NullOutputOrFormatGivesZero) {
    char buffer[4] = "xyz";
    EXPECT_EQ(TraceFormatMessageArgs(nullptr, 10, "abc"), 0u);
    EXPECT_EQ(TraceFormatMessageArgs(buffer, sizeof buffer, nullptr), 0u);
    EXPECT_STREQ(buffer, "xyz");
}

TEST(TraceFormat, ArgumentsAfterTheCutAreNotRead) {
    // The second %s would crash if it were reached: the output is full before it.
    char buffer[6];
    // Six bytes leave room for five characters, two of text and the three dots, which the first
    // string already uses up.
    const char* bad = reinterpret_cast<const char*>(uintptr_t{16});
    EXPECT_EQ(TraceFormatMessageArgs(buffer, sizeof buffer, "%s%s", "abcdefgh", bad), 5u);
    EXPECT_STREQ(buffer, "ab...");
}

// The 3000 characters become 9000 bytes. Comparing them three at a time would show a character
// split or lost where the converter changes from one piece to the next.
TEST(TraceFormat, LongWideStringUsesTheHeapAndIsComplete) {
    std::u16string wide(3000, u'\u20AC');  // three UTF-8 bytes each, above the local area
    std::string buffer(16384, '\0');
    size_t n = TraceFormatMessageArgs(buffer.data(), buffer.size(), "%ws", wide.c_str());
    ASSERT_EQ(n, 9000u);
    for (size_t i = 0; i < n; i += 3) ASSERT_EQ(buffer.compare(i, 3, "\xE2\x82\xAC"), 0) << i;
}

}  // namespace
