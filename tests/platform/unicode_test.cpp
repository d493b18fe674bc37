/*
 * Checks the UTF-8 and UTF-16 conversions in both directions on valid text, then checks that
 * broken input yields U+FFFD while its valid neighbours survive.
 */
#include "platform/win32/unicode.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string utf8;
    std::u16string utf16;
};

TEST(Unicode, RoundTripsEveryPlane) {
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standin::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(standin::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Unicode, ReplacesBrokenInput) {
    EXPECT_EQ(standin::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(standin::Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
    // Each of the two overlong bytes gets its own replacement, while the truncated and surrogate
    // sequences below give one for the whole sequence.
    EXPECT_EQ(standin::Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(standin::Utf8ToUtf16("\xE2\x82"), u"\uFFFD");                  // truncated
    EXPECT_EQ(standin::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");              // encoded surrogate
    EXPECT_EQ(standin::Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
}

}  // namespace
