/*
 * Converts text between UTF-8, the ANSI code page and UTF-16 and checks that malformed input
 * yields U+FFFD instead of a failure. Table rows go through the forms that return an allocated
 * buffer and through those that return string objects, and all must agree. The ANSI forms are held
 * to the same expected values as the UTF-8 ones.
 */
#include "common/tessolink/runtime/string_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Lets unique_ptr release the converters' buffers with free, since its default delete must not be
// used on them.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

TEST(StringConvert, AllocFormsNeverFailOnBadInput) {
    struct Case {
        const char* utf8;
        std::u16string wide;
    };
    // The truncated lead byte C3 gives one U+FFFD. ED B0 80 would decode to the surrogate half
    // U+DC00 and also gives one, while the five-byte form starting with F8 gives one for each of
    // its bytes.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xC3", u"\uFFFD"},
        {"\xED\xB0\x80x", u"\uFFFDx"},
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<char16_t, FreeDeleter> wide(Utf8ToWideAlloc(c.utf8));
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide.get()), c.wide);
        std::unique_ptr<char16_t, FreeDeleter> ansi(AnsiToWideAlloc(c.utf8));
        ASSERT_NE(ansi, nullptr);
        EXPECT_EQ(std::u16string(ansi.get()), c.wide);
        EXPECT_EQ(Utf8StringToWString(c.utf8), c.wide);
        EXPECT_EQ(Utf8ToWString(c.utf8), c.wide);
    }
    // A null pointer yields an allocated empty text, so the result still has to be freed.
    std::unique_ptr<char16_t, FreeDeleter> fromNull(Utf8ToWideAlloc(nullptr));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(fromNull.get()[0], 0);
    std::unique_ptr<char, FreeDeleter> narrowNull(WideToUtf8Alloc(nullptr));
    ASSERT_NE(narrowNull, nullptr);
    EXPECT_EQ(narrowNull.get()[0], 0);
}

TEST(StringConvert, WideToNarrowKeepsPairsAndReplacesLoneHalves) {
    // The half is appended as a number because a literal may not name a surrogate by escape.
    std::u16string lone = u"a";
    lone += char16_t(0xD83D);
    struct Case {
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {{u"", ""}, {u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"}, {u"\U0001F600", "\xF0\x9F\x98\x80"}, {lone, "a\xEF\xBF\xBD"}};
    for (const Case& c : cases) {
        std::unique_ptr<char, FreeDeleter> utf8(WideToUtf8Alloc(c.wide.c_str()));
        EXPECT_EQ(std::string(utf8.get()), c.utf8);
        std::unique_ptr<char, FreeDeleter> ansi(WideToAnsiAlloc(c.wide.c_str()));
        EXPECT_EQ(std::string(ansi.get()), c.utf8);
        EXPECT_EQ(WStringToUtf8String(c.wide), c.utf8);
        EXPECT_EQ(WStringToAnsiString(c.wide), c.utf8);
    }
    // The string forms stop at an embedded NUL, as the C text they go through does.
    EXPECT_EQ(WStringToUtf8String(std::u16string(u"ab\0cd", 5)), "ab");
}

}  // namespace
