/*
 * Checks which text counts as protected: it has to begin with one of four markers, closing blank
 * included, in exact case. The markers are tried on plain strings first and then on stored
 * registry values, where the value type matters too. The last test covers the narrow copy helper,
 * whose result the caller releases with RegUtilFree.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::Put;

TEST(RegUtilProtected, TheFourPrefixesInExactCase) {
    struct Case {
        const char* text;
        int result;
    };
    // The blank belongs to the marker: "Enc " passes with nothing behind it, while "Enc" and
    // "EncLM0011" fail.
    const Case cases[] = {
        {"EncLM 0011", 1}, {"EncCU 0011", 1}, {"Enc2 0011", 1}, {"Enc 0011", 1}, {"Enc ", 1},
        {"enc 0011", 0},   {"ENCLM 0011", 0}, {"Enc", 0},       {"EncX 0011", 0}, {"", 0},
        {" Enc 0011", 0},  {"EncLM0011", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsProtectedTextA(c.text), c.result) << c.text;
        // Widening byte by byte is right only because these cases are pure ASCII.
        std::u16string wide(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(IsProtectedText(wide.c_str()), c.result) << c.text;
    }
    EXPECT_EQ(IsProtectedText(nullptr), 0);
    EXPECT_EQ(IsProtectedTextA(nullptr), 0);
}

TEST(RegUtilProtected, OnlyTextValuesCount) {
    HKEY key = RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Protected");
    ASSERT_NE(key, nullptr);
    // UTF-16 text "Enc 1" stored without a terminator, so the check cannot count on a stored zero.
    std::vector<uint8_t> protectedText = {'E', 0, 'n', 0, 'c', 0, ' ', 0, '1', 0};
    ASSERT_EQ(Put(key, u"DATA2", REG_SZ, protectedText), ERROR_SUCCESS);
    ASSERT_EQ(Put(key, u"expand", REG_EXPAND_SZ, protectedText), ERROR_SUCCESS);
    // The bytes are the same as above; only the type makes this one answer 0.
    ASSERT_EQ(Put(key, u"binary", REG_BINARY, protectedText), ERROR_SUCCESS);
    ASSERT_EQ(Put(key, u"odd", REG_SZ, {'E', 0, 'n', 0, 'c', 0, ' '}), ERROR_SUCCESS);
    ASSERT_EQ(Put(key, u"plain", REG_SZ, {'p', 0, 'w', 0}), ERROR_SUCCESS);
    EXPECT_EQ(RegUtilIsProtectedValue(key, u"DATA2"), 1);
    EXPECT_EQ(RegUtilIsProtectedValueA(key, "data2"), 1);
    EXPECT_EQ(RegUtilIsProtectedValue(key, u"expand"), 1);
    EXPECT_EQ(RegUtilIsProtectedValue(key, u"binary"), 0);
    EXPECT_EQ(RegUtilIsProtectedValue(key, u"odd"), 1) << "a half character read as the blank";
    EXPECT_EQ(RegUtilIsProtectedValue(key, u"plain"), 0);
    EXPECT_EQ(RegUtilIsProtectedValue(key, u"missing"), 0);
    RegUtilCloseKey(key);
}

TEST(RegUtilProtected, WideToAnsiDupCopiesOrGivesNull) {
    char* copy = WideToAnsiDup(u"Grüße");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Grüße");
    RegUtilFree(copy);
    EXPECT_EQ(WideToAnsiDup(nullptr), nullptr);
}

}  // namespace
