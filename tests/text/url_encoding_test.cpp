/*
 * Checks percent-encoding of narrow and wide text and the decoding that reverses it. The encoders
 * write into a caller's buffer and return the units used, terminator included, or 0 when the text
 * does not fit. Narrow input is encoded byte by byte, while wide input is encoded from the low
 * byte of each unit, so the same letter can give different output.
 */
#include "common/tessolink/runtime/url_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

TEST(UrlEncoding, ExactlySixtyFiveCharactersAreSafe) {
    std::u16string safe;
    // Going up to 0x200 catches a test that looks at the low byte alone, which would accept U+0141
    // as 'A'. The 65 are 52 letters, 10 digits and 3 marks.
    for (char16_t c = 0; c < 0x200; ++c) {
        if (IsUrlSafeChar(c)) safe += c;
    }
    EXPECT_EQ(safe, u"-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(safe.size(), 65u);
}

TEST(UrlEncoding, EncodesTheExamples) {
    struct Case {
        const char* input;
        const char* encoded;
    };
    const Case cases[] = {
        {"user name+x", "user%20name%2Bx"}, {"a~b", "a%7Eb"},   {"a-b_c.d", "a-b_c.d"},
        {"\xC3\xA9", "%C3%A9"},             {"/=&%", "%2F%3D%26%25"}, {"\x7F\x01", "%7F%01"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char narrow[64];
        // The extra one is the terminator: "a%7Eb" has 5 characters and returns 6.
        int expected = static_cast<int>(std::char_traits<char>::length(c.encoded)) + 1;
        EXPECT_EQ(UrlEncodeA(c.input, narrow, sizeof narrow), expected) << c.input;
        EXPECT_STREQ(narrow, c.encoded);
        char16_t wide[64];
        EXPECT_EQ(UrlEncodeAToW(c.input, wide, 64), expected) << c.input;
        EXPECT_EQ(std::u16string(wide), std::u16string(c.encoded, c.encoded + expected - 1));
    }
    char16_t wide[16];
    // The encoded text has 15 characters, so with its terminator it fills the 16 units exactly.
    EXPECT_EQ(UrlEncodeW(u"user name+x", wide, 16), 16);
    EXPECT_EQ(std::u16string(wide), u"user%20name%2Bx");
    EXPECT_EQ(UrlEncodeW(u"\u00E9", wide, 16), 4);
    EXPECT_EQ(std::u16string(wide), u"%E9");
    EXPECT_EQ(UrlEncodeW(u"\u20AC", wide, 16), 4);  // the low byte of U+20AC
    EXPECT_EQ(std::u16string(wide), u"%AC");
}

// With capacity equal to the needed length the text is written; with one less, 0 and nothing written.
TEST(UrlEncoding, CapacityBoundary) {
    char narrow[32];
    // The filler shows whether a refused call has touched the buffer.
    std::memset(narrow, '#', sizeof narrow);
    EXPECT_EQ(UrlEncodeA("user name+x", narrow, 15), 0);
    EXPECT_EQ(narrow[0], '#');
    EXPECT_EQ(UrlEncodeA("user name+x", narrow, 16), 16);
    EXPECT_STREQ(narrow, "user%20name%2Bx");

    char16_t wide[32];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(UrlEncodeW(u"a b", wide, 5), 0);
    EXPECT_EQ(wide[0], u'#');
    // "a%20b" is 5 characters plus the terminator, so 6 is the smallest capacity that works.
    EXPECT_EQ(UrlEncodeW(u"a b", wide, 6), 6);
    EXPECT_EQ(UrlEncodeW(u"", wide, 1), 1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(UrlEncodeW(u"", wide, 0), 0);
    EXPECT_EQ(UrlEncodeW(nullptr, wide, 8), 0);
    EXPECT_EQ(UrlEncodeAToW(nullptr, wide, 8), 0);
    EXPECT_EQ(UrlEncodeAToW("x", nullptr, 8), 0);
}

TEST(UrlEncoding, AnsiEncodingThroughWide) {
    char out[8];
    EXPECT_EQ(UrlEncodeAnsi("a b", out, sizeof out), 6);
    EXPECT_STREQ(out, "a%20b");
    // This would need 13 characters and a terminator. Unlike UrlEncodeA, this form leaves an empty
    // text in the buffer when it fails.
    EXPECT_EQ(UrlEncodeAnsi("a b c d", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // The ANSI code page is UTF-8: "é" is one wide character, encoded by its low byte.
    EXPECT_EQ(UrlEncodeAnsi("\xC3\xA9", out, sizeof out), 4);
    EXPECT_STREQ(out, "%E9");
}

TEST(UrlEncoding, PercentDecodingReadsDigitsUnchecked) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Two characters must follow a percent sign for it to be decoded. In "%%41" the first one
    // takes "%4" as its digits, which leaves the "1" as plain text.
    const Case cases[] = {
        {"a%20b", "a b"}, {"%2b%2B", "++"}, {"%", "%"}, {"x%0", "x%0"}, {"%41%", "A%"},
        {"%zz", "S"},   // (122 - 87) * 16 + (122 - 87) = 595, low byte 0x53
        {"%%41", "T1"}, // '%' counts 37 - 48 = -11: -11 * 16 + 4 = -172, low byte 0x54
        {"+", "+"},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecodeA(c.in), c.out) << c.in;
    // The bytes C3 and A9 are joined into one wide character, so the decoded bytes are read as
    // UTF-8.
    EXPECT_EQ(PercentDecodeW(u"caf%C3%A9%20ok"), u"caf\u00E9 ok");
}

}  // namespace
