/*
 * Formats text into narrow and wide string objects and checks the result over many lengths,
 * argument types and faulty formats. Failure is reported as an empty text, which looks the same as
 * a format that produces nothing.
 */
#include "common/tessolink/runtime/string_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/cstring.h"

namespace {

TEST(FormatString, GrowsUntilTheTextFits) {
    // Lengths next to 256 and 512 test the room for the terminator, and 70000 needs a far larger
    // buffer.
    for (size_t length : {0u, 1u, 254u, 255u, 256u, 300u, 511u, 512u, 1000u, 70000u}) {
        std::string text(length, 'q');
        EXPECT_EQ(FormatString("%s", text.c_str()), text) << length;
        EXPECT_EQ(FormatWString(u"%s", std::u16string(length, u'w')), std::u16string(length, u'w')) << length;
    }
    // "1000-" is 5 characters, and 5 + 997 = 1002.
    EXPECT_EQ(FormatString("%d-%s", 1000, std::string(997, 'x')).size(), 1002u);
}

TEST(FormatString, WideFormatWithWideArguments) {
    std::u16string base = u"KC_{6D57D5C3}";
    EXPECT_EQ(FormatWString(u"%s_%u", base, 3u), u"KC_{6D57D5C3}_3");
    EXPECT_EQ(FormatWString(std::u16string(u"[SV]:%s:[c]"), CString(u"Profile \u00E9")), u"[SV]:Profile \u00E9:[c]");
    EXPECT_EQ(FormatWStringLocal(u"%s=%d", u"Enc", -2), u"Enc=-2");
    EXPECT_EQ(FormatString("%ws|%s|%S", u"\u00E9", std::string("n"), u"w"), "\xC3\xA9|n|w");
}

TEST(FormatString, NullOrInvalidFormatsGiveTheEmptyText) {
    EXPECT_EQ(FormatString(nullptr), "");
    EXPECT_EQ(FormatWString(static_cast<const char16_t*>(nullptr)), u"");
    // The final check on sink shows that the refused %n stored nothing.
    int sink = 0;
    EXPECT_EQ(FormatString("%n", &sink), "");
    EXPECT_EQ(FormatWString(u"abc%"), u"");
    // An invalid conversion after a long text must not make the loop grow without end.
    EXPECT_EQ(FormatString("%s%y", std::string(5000, 'a')), "");
    EXPECT_EQ(sink, 0);
}

TEST(FormatString, StopsAtTheLengthCap) {
    std::string huge(kMaxFormattedLength, 'h');  // needs one character more than the cap allows
    EXPECT_EQ(FormatString("%s", huge), "");
    // Dropping one character gives a text that fits under the cap.
    EXPECT_EQ(FormatString("%s", huge.substr(1)).size(), kMaxFormattedLength - 1);
}

TEST(FormatString, TextEndsAtAnEmbeddedNul) {
    // The %c writes a NUL after "ab", so "de" is lost.
    EXPECT_EQ(FormatString("ab%cde", 0), "ab");
}

}  // namespace
