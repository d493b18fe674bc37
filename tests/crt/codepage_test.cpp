/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, including malformed input,
 * strict flags, lengths, short buffers and rejected arguments. ToWide and ToNarrow wrap the usual
 * pair of calls, one to measure and one to fill, for tests that only care about the text. The
 * others call the functions directly, and most of them clear the last error first so that a stale
 * code cannot satisfy a check.
 */
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Measures with a null buffer, then expects the second call to write exactly that many units. A
// measured 0, which is what a refusal or an empty input gives, returns an empty string without a
// second call.
std::u16string ToWide(const std::string& bytes, UINT codePage = CP_UTF8, DWORD flags = 0) {
    int needed = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed),
                  needed);
    }
    return out;
}

std::string ToNarrow(const std::u16string& text, UINT codePage = CP_UTF8) {
    int needed = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(needed), '\0');
    if (needed > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), needed,
                                      nullptr, nullptr),
                  needed);
    }
    return out;
}

TEST(CodePage, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    // The number of replacements matters: C0 can never start a sequence, so C0 AF yields two,
    // while the cut-off E2 82 yields a single one. The literal "a\xFF" "b" is split because the
    // hex escape would otherwise swallow the b.
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // four bytes: a surrogate pair
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong
        {"\xED\xA0\x80", u"\uFFFD"},          // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},      // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},              // cut short
        {"\xEF\xBF\xBD", u"\uFFFD"},          // a real U+FFFD stays one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(c.bytes), c.wide);
        EXPECT_EQ(ToWide(c.bytes, CP_ACP), c.wide);  // the ANSI code page is UTF-8
    }
    // A low surrogate without its high half becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(ToNarrow(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(ToNarrow(u"\u00E9\U0001F600", CP_ACP), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(GetACP(), CP_UTF8);
}

TEST(CodePage, StrictFlagsRefuseInvalidInput) {
    const std::string invalid = "a\xC3";
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, invalid.data(), 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // A correctly encoded U+FFFD is valid input even in strict mode, so errors have to be found
    // while decoding and not by looking for U+FFFD in the result.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, nullptr, 0), 1);
    const char16_t lone[] = {u'a', char16_t(0xD800), 0};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// With -1 the input is read up to its NUL, and that NUL is converted and counted: "ab" gives 3, an
// empty string 1, and U+00E9 two bytes plus one.
TEST(CodePage, MinusOneLengthCountsTheTerminator) {
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, nullptr, 0), 1);
    char16_t wide[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 4), 3);
    EXPECT_EQ(std::u16string(wide), u"ab");
    char narrow[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(narrow, "\xC3\xA9");
}

// A buffer that is too small takes the whole characters that fit and the call fails.
TEST(CodePage, ShortBuffersNeverSplitACharacter) {
    // The marks show which units were written. After the a one unit is left, but the emoji needs
    // two, so the second mark must survive.
    char16_t wide[2] = {u'#', u'#'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", 5, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'#');  // half a surrogate pair is never written

    // U+20AC takes three bytes and only two remain after the a.
    char narrow[3] = {'#', '#', '#'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\u20AC", 2, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(narrow[0], 'a');
    EXPECT_EQ(narrow[1], '#');
}

TEST(CodePage, BadArgumentsFailWithTheirCodes) {
    char16_t wide[4];
    char narrow[4];
    struct Case {
        std::function<int()> call;
        DWORD error;
    };
    // A length of 0 is an error, and so is a negative one other than -1. CP_UTF8 also refuses a
    // default character, since U+FFFD takes that role.
    const Case cases[] = {
        {[&] { return MultiByteToWideChar(1252, 0, "a", 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(CP_UTF8, 1, "a", 1, wide, 4); }, ERROR_INVALID_FLAGS},
        {[&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); }, ERROR_INVALID_PARAMETER},
        {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr); }, ERROR_INVALID_PARAMETER},
        {[&] { return WideCharToMultiByte(CP_UTF8, 0x400, u"a", 1, narrow, 4, nullptr, nullptr); }, ERROR_INVALID_FLAGS},
        {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -2, narrow, 4, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Starts as TRUE so that the FALSE below proves the call wrote it.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ok", 2, narrow, 4, nullptr, &usedDefault), 2);
    EXPECT_EQ(usedDefault, FALSE);
    const char16_t lone[] = {char16_t(0xD800)};
    // The lone surrogate turns into the three bytes of U+FFFD, and that counts as using the
    // default.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, 1, narrow, 4, nullptr, &usedDefault), 3);
    EXPECT_EQ(usedDefault, TRUE);
}

}  // namespace
