/*
 * Checks the string functions that follow Microsoft's behaviour: comparison without case, number
 * readers that clamp, bounded copies that report errors, searching and splitting, duplication, and
 * conversion to UTF-8. Most tests run a table of inputs and expected results, and several feed the
 * same row to the narrow and the wide form by converting the text. Where errno is part of the
 * result it is cleared before the call.
 */
#include "platform/crt/string_functions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/win32/unicode.h"

namespace {

TEST(CrtStrings, CaseInsensitiveComparisonFoldsAsciiOnly) {
    struct Case {
        const char16_t* left;
        const char16_t* right;
        int sign;
    };
    // The "[" row fixes the direction of folding: letters go to lower case. Folding to upper case
    // would compare '[' with 'A' and reverse the sign.
    const Case cases[] = {
        {u"CloudVPN", u"cloudvpn", 0}, {u"abc", u"ABD", -1}, {u"b", u"A", 1},
        {u"ab", u"abc", -1},           {u"\u00C9", u"\u00E9", -1},  // beyond ASCII nothing folds
        {u"", u"", 0},                 {u"[", u"a", -1},             // '[' sorts after 'Z' but before 'a'
    };
    // Reduces the result to -1, 0 or 1, since only the sign of a comparison is being tested.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(_wcsicmp(c.left, c.right)), c.sign);
        std::string left = standin::Utf16ToUtf8(c.left);
        std::string right = standin::Utf16ToUtf8(c.right);
        EXPECT_EQ(sign(_stricmp(left.c_str(), right.c_str())), c.sign);
    }
    // The common part, with its three backslashes, is 18 units long, so the differing x and Y lie
    // just outside the comparison. The narrow pair below shows both sides of that limit with 8 and
    // 9.
    EXPECT_EQ(_wcsnicmp(u"\\REGISTRY\\MACHINE\\x", u"\\registry\\machine\\Y", 18), 0);
    EXPECT_EQ(_strnicmp("SymantecX", "symantecY", 8), 0);
    EXPECT_NE(_strnicmp("SymantecX", "symantecY", 9), 0);
}

// MSVC clamps where glibc's atoi would wrap.
TEST(CrtStrings, DecimalReadersClampOutOfRangeValues) {
    struct Case {
        const char* text;
        int32_t expected32;
        int64_t expected64;
        bool outOfRange32;
    };
    // Leading blanks and one sign are accepted, and reading ends at the first character that is no
    // digit. In "- 5" the space follows the sign, so no digits are found and the value is 0. The
    // 64-bit readers still hold 2147483648 exactly, where the 32-bit ones stop at INT_MAX.
    const Case cases[] = {
        {"  42abc", 42, 42, false},
        {"\t-17", -17, -17, false},
        {"+8", 8, 8, false},
        {"x12", 0, 0, false},
        {"", 0, 0, false},
        {"- 5", 0, 0, false},
        {"2147483647", INT_MAX, 2147483647, false},
        {"2147483648", INT_MAX, 2147483648, true},
        {"-2147483648", INT_MIN, -2147483648LL, false},
        {"-2147483649", INT_MIN, -2147483649LL, true},
        {"99999999999999999999", INT_MAX, INT64_MAX, true},
        {"-99999999999999999999", INT_MIN, INT64_MIN, true},
    };
    for (const Case& c : cases) {
        std::u16string wide = standin::Utf8ToUtf16(c.text);
        errno = 0;
        // Qualified with crt::, because <cstdlib> brings in the C library's own function of the
        // same name.
        EXPECT_EQ(crt::atoi(c.text), c.expected32) << c.text;
        EXPECT_EQ(errno == ERANGE, c.outOfRange32) << c.text;
        EXPECT_EQ(crt::atol(c.text), c.expected32) << c.text;
        EXPECT_EQ(_wtoi(wide.c_str()), c.expected32) << c.text;
        EXPECT_EQ(_wtol(wide.c_str()), c.expected32) << c.text;
        EXPECT_EQ(_wtoi64(wide.c_str()), c.expected64) << c.text;
        EXPECT_EQ(_atoi64(c.text), c.expected64) << c.text;
    }
}

// strtol's long is 32 bits, as on Windows: values past it clamp, and the reading stops at the first
// character that is not a digit of the base.
TEST(CrtStrings, StrtolReadsThirtyTwoBitsAndStopsAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int base;
        LONG expected;
        // Counts everything from the start of the text, including blanks, sign and prefix: " 0XfF"
        // gives 5. Where no number is found, the end pointer goes back to the start and this is 0.
        size_t consumed;
        bool outOfRange;
    };
    // The range is not symmetric: "-80000000" is exactly INT32_MIN and raises no error, while
    // "80000000" is one past INT32_MAX and clamps. Base 0 takes the base from the prefix, so "017"
    // is octal 15 and "0x1f" is 31.
    const Case cases[] = {
        {"2004zz", 16, 0x2004, 4, false},
        {"0x2004", 16, 0x2004, 6, false},
        {" 0XfF", 16, 0xFF, 5, false},
        {"0xg", 16, 0, 1, false},  // the "0" is the number
        {"-1", 16, -1, 2, false},
        {"+4", 16, 4, 2, false},
        {"7fffffff", 16, INT32_MAX, 8, false},
        {"80000000", 16, INT32_MAX, 8, true},
        {"100000000", 16, INT32_MAX, 9, true},
        {"-80000000", 16, INT32_MIN, 9, false},
        {"-80000001", 16, INT32_MIN, 9, true},
        {"zz", 16, 0, 0, false},
        {"", 16, 0, 0, false},
        {"0x1f", 0, 0x1F, 4, false},
        {"017", 0, 017, 3, false},
        {"19", 0, 19, 2, false},
        {"-42;", 10, -42, 3, false},
        {"z", 36, 35, 1, false},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        errno = 0;
        EXPECT_EQ(crt::strtol(c.text, &end, c.base), c.expected) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
        EXPECT_EQ(errno == ERANGE, c.outOfRange) << c.text;
    }
    errno = 0;
    // Base 1 is invalid and gives 0 with EINVAL. The end pointer may be null.
    EXPECT_EQ(crt::strtol("11", nullptr, 1), 0);
    EXPECT_EQ(errno, EINVAL);
}

TEST(CrtStrings, SecureCopiesReportWhatHappened) {
    struct Case {
        const char16_t* source;
        size_t count;
        errno_t result;
        std::u16string stored;
    };
    // The buffer holds three units and a NUL. _TRUNCATE cuts "abcd" to fit and says so with
    // STRUNCATE, a count of 2 is an ordinary partial copy, and a count of 4 would need five units,
    // so it fails and empties the buffer. A null source is accepted when the count is 0.
    const Case cases[] = {
        {u"abc", _TRUNCATE, 0, u"abc"},
        {u"abcd", _TRUNCATE, STRUNCATE, u"abc"},
        {u"abcd", 2, 0, u"ab"},
        {u"abcd", 4, ERANGE, u""},
        {nullptr, 1, EINVAL, u""},
        {nullptr, 0, 0, u""},
    };
    for (const Case& c : cases) {
        // The closing zero keeps the string construction below within the array even if the call
        // were to write nothing.
        char16_t buffer[4] = {u'#', u'#', u'#', 0};
        EXPECT_EQ(wcsncpy_s(buffer, c.source, c.count), c.result);
        EXPECT_EQ(std::u16string(buffer), c.stored);
    }
    char16_t buffer[4];
    EXPECT_EQ(wcscpy_s(buffer, u"abc"), 0);
    // "abc" already fills the four units, so appending one more fails and clears the text that was
    // there.
    EXPECT_EQ(wcscat_s(buffer, u"d"), ERANGE);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);
    // Six bytes take "ab", "cde" and the terminator exactly.
    char narrow[6] = "ab";
    EXPECT_EQ(strcat_s(narrow, "cde"), 0);
    EXPECT_STREQ(narrow, "abcde");
    EXPECT_EQ(strcpy_s(narrow, "123456"), ERANGE);
    EXPECT_EQ(strncpy_s(narrow, "123456", _TRUNCATE), STRUNCATE);
    EXPECT_STREQ(narrow, "12345");
}

TEST(CrtStrings, WideSearchAndTokens) {
    const char16_t* text = u"a;b;;c";
    EXPECT_EQ(wcslen(text), 6u);
    EXPECT_EQ(wcschr(text, u';'), text + 1);
    EXPECT_EQ(wcsrchr(text, u';'), text + 4);
    EXPECT_EQ(wcsstr(text, u";;"), text + 3);
    EXPECT_EQ(wcsstr(text, u"x"), nullptr);
    // The terminator counts as part of the text in this search, so looking for NUL finds the end
    // at index 6.
    EXPECT_EQ(wcschr(text, u'\0'), text + 6);
    EXPECT_LT(wcscmp(u"a", u"b"), 0);
    EXPECT_EQ(wcsncmp(u"abX", u"abY", 2), 0);

    // A writable array, because the tokenizer puts terminators into it. The first call passes the
    // text, and later calls pass null and continue from the position kept in context.
    char16_t buffer[] = u"guid;serial;rest";
    char16_t* context = nullptr;
    std::u16string tokens;
    for (char16_t* token = wcstok_s(buffer, u";", &context); token != nullptr; token = wcstok_s(nullptr, u";", &context)) {
        tokens += token;
        tokens += u'|';
    }
    EXPECT_EQ(tokens, u"guid|serial|rest|");

    char16_t padded[5];
    // Fills the rest of the count with zeros, so all five units are defined and can be compared.
    wcsncpy(padded, u"ab", 5);
    EXPECT_EQ(std::u16string(padded, 5), std::u16string(u"ab\0\0\0", 5));
}

TEST(CrtStrings, DuplicatesAreMallocCopies) {
    char16_t* wide = _wcsdup(u"copy");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"copy");
    std::free(wide);
    char* narrow = _strdup("copy");
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "copy");
    std::free(narrow);
    EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

TEST(CrtStrings, WcstombsWritesWholeUtf8Characters) {
    char buffer[8];
    // A null destination asks for the size, and the count is ignored: 2 + 1 + 2 bytes, without the
    // terminator.
    EXPECT_EQ(wcstombs(nullptr, u"\u00E9t\u00E9", 0), 5u);
    EXPECT_EQ(wcstombs(buffer, u"\u00E9t\u00E9", sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(wcstombs(small, u"a\u20AC", 3), 1u);  // the euro needs three bytes, two are left
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 0);
    // A low surrogate with no high one before it has no UTF-8 form, so the whole conversion fails,
    // although the "a" before it is valid.
    const char16_t lone[] = {u'a', char16_t(0xDFFF), 0};
    errno = 0;
    EXPECT_EQ(wcstombs(buffer, lone, sizeof buffer), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
}

}  // namespace
