/*
 * Pins down what CString and CStringA do with UTF-16 and UTF-8 text, from conversion and
 * formatting to raw buffer access, searching, slicing, comparing and editing. The tests share no
 * strings and can run in any order. Inside the formatting, buffer and editing tests, however, a
 * step often works on the text the previous one left, so changing one line shifts the values
 * expected after it.
 */
#include "platform/mfc/cstring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(CString, BasicsAndConversionsThroughUtf8) {
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(std::u16string(empty.GetString()), u"");

    // One unit each for the first two characters and a surrogate pair for the third make 4 units;
    // in UTF-8 the same text takes 2 + 1 + 4 = 7 bytes.
    CString text(u"\u00E9t\U0001F600");
    EXPECT_EQ(text.GetLength(), 4);  // UTF-16 units
    CStringA narrow(text);
    EXPECT_EQ(std::string(narrow), "\xC3\xA9t\xF0\x9F\x98\x80");
    EXPECT_EQ(CString(narrow), text);
    // The literal is split because "\xFFa" would read the a as another hex digit. The invalid byte
    // turns into U+FFFD and the text after it survives.
    EXPECT_EQ(CString("\xFF" "a"), CString(u"\uFFFDa"));

    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(CString(u"abc", 2), u"ab");
    EXPECT_EQ(CString(u'x', 3), u"xxx");
}

TEST(CString, FormatTakesCStringsAndWideStrings) {
    CString name(u"tunnel");
    std::u16string user = u"alice";
    CString line;
    // In a wide format %S takes narrow text, which is decoded as UTF-8.
    line.Format(u"%s:%s:%d:%S", name, user, -4, "\xC3\xA9");
    EXPECT_EQ(line, u"tunnel:alice:-4:\u00E9");
    line.AppendFormat(u" (%d)", 17);
    EXPECT_EQ(line, u"tunnel:alice:-4:\u00E9 (17)");
    // %n must neither store through its argument, which is null here, nor leave the old text in
    // place.
    line.Format(u"%n", nullptr);
    EXPECT_TRUE(line.IsEmpty());

    CStringA narrow;
    narrow.Format("%s|%ws|%p", CStringA("gw"), name.GetString(), static_cast<void*>(nullptr));
    EXPECT_EQ(narrow, "gw|tunnel|0000000000000000");

    CString big;
    big.Format(u"%s", std::u16string(5000, u'z'));
    EXPECT_EQ(big.GetLength(), 5000);
}

TEST(CString, GetBufferAndReleaseBuffer) {
    CString text(u"ab");
    char16_t* buffer = text.GetBuffer(10);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    buffer[2] = u'c';
    buffer[3] = 0;
    // Without an argument the length is found by looking for the NUL, which is why the test writes
    // one at index 3.
    text.ReleaseBuffer();
    EXPECT_EQ(text, u"abc");
    buffer = text.GetBuffer(4);
    buffer[0] = u'x';
    // A given length needs no NUL: "xbc" is cut to "xb".
    text.ReleaseBuffer(2);
    EXPECT_EQ(text, u"xb");
    // Sets the length at once, so index 4 is valid and no ReleaseBuffer follows.
    text.GetBufferSetLength(5)[4] = u'!';
    EXPECT_EQ(text.GetLength(), 5);
    EXPECT_EQ(text.GetAt(4), u'!');
}

TEST(CString, FindAndSlicesClampTheirArguments) {
    const CString text(u"https://gw/realm");
    EXPECT_EQ(text.Find(u"//"), 6);
    EXPECT_EQ(text.Find(u'/'), 6);
    EXPECT_EQ(text.Find(u'/', 8), 10);
    EXPECT_EQ(text.Find(u"x"), -1);
    EXPECT_EQ(text.Find(u'/', 99), -1);
    EXPECT_EQ(text.ReverseFind(u'/'), 10);
    EXPECT_EQ(text.FindOneOf(u":/"), 5);
    struct Case {
        CString actual;
        const char16_t* expected;
    };
    // A negative start counts as 0 with the count kept, so Mid(-3, 5) gives the first five units.
    // A count past the end is cut: Mid(14, 9) has only units 14 and 15 left.
    const Case cases[] = {
        {text.Mid(11), u"realm"},    {text.Mid(8, 2), u"gw"},   {text.Mid(-3, 5), u"https"},
        {text.Mid(40), u""},         {text.Mid(14, 9), u"lm"},  {text.Left(5), u"https"},
        {text.Left(-1), u""},        {text.Left(99), u"https://gw/realm"},
        {text.Right(5), u"realm"},   {text.Right(99), u"https://gw/realm"}, {text.Right(0), u""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(CString, CaseTrimAndComparison) {
    CString text(u" \t Mixed\u00C9 \r\n");
    text.Trim();
    EXPECT_EQ(text, u"Mixed\u00C9");
    // Only ASCII letters change case; the accented capital stays as it is. The copy keeps `text`
    // unchanged for the next line.
    EXPECT_EQ(CString(text).MakeLower(), u"mixed\u00C9");
    EXPECT_EQ(CString(text).MakeUpper(), u"MIXED\u00C9");
    EXPECT_EQ(CString(u"xxabxx").Trim(u'x'), u"ab");
    EXPECT_EQ(CString(u"--a-").TrimLeft(u"-"), u"a-");
    EXPECT_EQ(CString(u"   ").Trim(), u"");

    EXPECT_EQ(CString(u"Yes").CompareNoCase(u"yES"), 0);
    EXPECT_LT(CString(u"a").Compare(u"b"), 0);
    EXPECT_GT(CString(u"b").Compare(u"a"), 0);
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_TRUE(CString(u"a") != u"b");
    EXPECT_TRUE(u"a" == CString(u"a"));
    EXPECT_EQ(CString(u"a") + u"b" + CString(u"c") + u'd', u"abcd");
    CString joined(u"x");
    // Source and target share one buffer here, so growing it must not lose the text being
    // appended.
    joined += joined;
    EXPECT_EQ(joined, u"xx");
}

TEST(CString, ReplaceInsertDelete) {
    CString text(u"a&b&&c");
    EXPECT_EQ(text.Replace(u"&", u"%26"), 3);
    EXPECT_EQ(text, u"a%26b%26%26c");
    // An empty search text matches nothing, so the call returns 0 and does not loop.
    EXPECT_EQ(text.Replace(u"", u"x"), 0);
    EXPECT_EQ(text.Replace(u'%', u'#'), 3);
    EXPECT_EQ(text.Remove(u'#'), 3);
    EXPECT_EQ(text, u"a26b2626c");
    // Delete and Insert return the new length: 9 units less 2 is 7. Below, a count of 99 is cut to
    // the 2 units left, and position 99 becomes the end.
    EXPECT_EQ(text.Delete(1, 2), 7);
    EXPECT_EQ(text, u"ab2626c");
    EXPECT_EQ(text.Delete(5, 99), 5);
    EXPECT_EQ(text.Insert(0, u"<"), 6);
    EXPECT_EQ(text.Insert(99, u'>'), 7);
    EXPECT_EQ(text, u"<ab262>");
    CString self(u"ab");
    // The inserted text lies in the buffer being changed, so it has to be preserved before units
    // move: "a" + "ab" + "b".
    self.Insert(1, self.GetString());
    EXPECT_EQ(self, u"aabb");
}

TEST(CString, PrintsForGoogleTest) {
    std::ostringstream out;
    PrintTo(CString(u"\u00E9"), &out);
    EXPECT_EQ(out.str(), "u\"\xC3\xA9\"");
    EXPECT_EQ(testing::PrintToString(CStringA("x")), "\"x\"");
}

}  // namespace
