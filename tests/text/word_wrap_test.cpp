/*
 * Wraps text to a width in characters and joins the lines with CR LF. A table covers the rules for
 * spaces, long words and breaks already in the text, and a long prompt is then checked line by
 * line.
 */
#include "common/tessolink/runtime/word_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// With split set, a word may be cut to fill the line; with br set, a lower-case "<br>" counts as a
// line break.
struct Case {
    std::u16string text;
    uint32_t width;
    bool split;
    bool br;
    std::u16string wrapped;
};

TEST(WordWrap, FollowsTheLineRules) {
    // In "abc defghij" at width 6, "abc " leaves room for two characters, so "de" stays and
    // "fghij" moves down. A break at the very end adds no empty line, but one at the start does.
    const Case cases[] = {
        {u"aaaa bbbb", 4, true, true, u"aaaa\r\nbbbb"},
        {u"aaaaaaaaaa", 4, true, true, u"aaaa\r\naaaa\r\naa"},
        {u"a\nb", 10, true, true, u"a\r\nb"},
        {u"a\r\nb", 10, true, true, u"a\r\nb"},
        {u"one<br>two", 20, true, true, u"one\r\ntwo"},
        {u"one<BR>two", 20, true, true, u"one<BR>two"},
        {u"one<br>two", 20, true, false, u"one<br>two"},
        {u"ab cd ef", 5, true, true, u"ab cd\r\nef"},      // a full line gets no trailing space
        {u"ab cdefgh", 5, true, true, u"ab cd\r\nefgh"},
        {u"ab  cd", 10, true, true, u"ab  cd"},     // two spaces make an empty word
        {u"abc defghij", 6, true, true, u"abc de\r\nfghij"},
        {u"x", 1, true, true, u"x"},
        {u"", 5, true, true, u""},
        {u"aaaa bbbb", 4, false, true, u"\r\naaaa\r\nbbbb"},  // unsplit words start a fresh line
        {u"text<br>", 10, true, true, u"text"},
        {u"<br>text", 10, true, true, u"\r\ntext"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordWrapText(c.text, c.width, c.split, c.br), c.wrapped) << testing::PrintToString(c.text);
    }
}

TEST(WordWrap, WidthBelowOneLeavesTheTextAsItIs) {
    // Width 0 skips the whole process, so even the lone LF is not turned into CR LF.
    EXPECT_EQ(WordWrapText(u"a b\nc", 0, true, true), u"a b\nc");
}

TEST(WordWrap, NewPinPromptAtWidth87) {
    std::u16string prompt =
        u"The new PIN must be between 4 and 8 digits long.<br>Please enter a new PIN, then confirm it in the "
        u"second field below. A very long token such as "
        + std::u16string(200, u'9') + u" is cut.";
    std::u16string wrapped = WordWrapText(prompt, 87, true, true);
    size_t start = 0;
    int lines = 0;
    for (;;) {
        size_t end = wrapped.find(u"\r\n", start);
        // The last line has no break after it, so it runs to the end of the text.
        std::u16string line = wrapped.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        EXPECT_LE(line.size(), 87u) << testing::PrintToString(line);
        ++lines;
        if (end == std::u16string::npos) break;
        start = end + 2;
    }
    // The first sentence is 48 characters long, and the "<br>" after it has become the CR LF at
    // position 48.
    EXPECT_EQ(wrapped.substr(0, 48), u"The new PIN must be between 4 and 8 digits long.");
    EXPECT_EQ(wrapped.substr(48, 2), u"\r\n");
    // A run of 200 nines cut at 87 must leave a full line of nines, so 60 in a row are certain to
    // be found.
    EXPECT_NE(wrapped.find(std::u16string(60, u'9')), std::u16string::npos);
    // The part after the "<br>" has 301 characters, which needs four lines of 87; the first
    // sentence makes five.
    EXPECT_GE(lines, 5);
}

}  // namespace
