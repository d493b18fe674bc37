/*
 * Exercises suffix tests, trimming, joining, replacement and lower-casing, mostly on UTF-16 text.
 * Letter case is folded for ASCII alone, both in the search and in the mapping.
 */
#include "common/tessolink/runtime/string_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringUtil, EndsWith) {
    EXPECT_TRUE(EndsWithW(u"abc", u"bc"));
    // A suffix longer than the text is a plain mismatch, and an empty suffix matches.
    EXPECT_FALSE(EndsWithW(u"c", u"bc"));
    EXPECT_TRUE(EndsWithW(u"abc", u""));
    EXPECT_FALSE(EndsWithW(u"abC", u"bc"));
    EXPECT_TRUE(EndsWithA("file.log", ".log"));
    EXPECT_FALSE(EndsWithA("", "x"));
}

TEST(StringUtil, TrimAndJoin) {
    EXPECT_EQ(TrimRightW(u"  a b \r\n", kWhitespaceW), u"  a b");
    EXPECT_EQ(TrimLeftW(u"\t a b ", kWhitespaceW), u"a b ");
    EXPECT_EQ(TrimRightW(u" \n", kWhitespaceW), u"");
    EXPECT_EQ(TrimLeftW(u"", kWhitespaceW), u"");
    // Trimming stops at the first character outside the set, so the x's in front of "a" stay.
    EXPECT_EQ(TrimRightW(u"xxaxx", u"x"), u"xxa");
    EXPECT_EQ(JoinW({u"one", u"two"}, u"\r\n"), u"one\r\ntwo");
    EXPECT_EQ(JoinW({}, u","), u"");
    // Two empty items still get a separator between them.
    EXPECT_EQ(JoinW({u"", u""}, u","), u",");
}

TEST(StringUtil, ReplaceAll) {
    struct Case {
        std::u16string text;
        const char16_t* from;
        const char16_t* to;
        int caseSensitive;
        int count;
        std::u16string result;
    };
    // A null replacement makes no change and counts 0, whereas an empty one deletes the match. In
    // the last row both "Key=" and "KEY=" match "key=" without regard to case, and the replacement
    // is inserted exactly as given.
    const Case cases[] = {
        {u"A<BR>b", u"<br>", u"\r\n", 0, 1, u"A\r\nb"},
        {u"A<BR>b", u"<br>", u"\r\n", 1, 0, u"A<BR>b"},
        {u"aaa", u"a", u"aa", 1, 3, u"aaaaaa"},  // the inserted text is not searched again
        {u"aaaa", u"aa", u"b", 1, 2, u"bb"},     // matches do not overlap
        {u"abcabc", u"b", u"", 1, 2, u"acac"},
        {u"x", u"", u"y", 1, 0, u"x"},
        {u"x", nullptr, u"y", 1, 0, u"x"},
        {u"x", u"x", nullptr, 1, 0, u"x"},
        {u"\u00C9A\u0100", u"\u00E9a", u"-", 0, 0, u"\u00C9A\u0100"},  // only A-Z fold
        {u"Key=Value&KEY=v", u"key=", u"k=", 0, 2, u"k=Value&k=v"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(ReplaceAllW(text, c.from, c.to, c.caseSensitive), c.count);
        EXPECT_EQ(text, c.result);
    }
}

TEST(StringUtil, ToLowerLeavesWideCharactersAlone) {
    // U+00C9, U+0130 and U+0410 have lower-case forms in Unicode but must come through unchanged.
    std::u16string text = u"ABC xyz \u00C9 \u0130 \u0410";
    EXPECT_EQ(ToLowerW(text), u"abc xyz \u00C9 \u0130 \u0410");
}

}  // namespace
