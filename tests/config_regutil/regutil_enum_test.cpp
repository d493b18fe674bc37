/*
 * Checks the registry enumeration helpers on one key, to which the fixture gives three subkeys and
 * two values. The tests ask for counts and longest names, then fetch names by index into buffers
 * that just fit or are too small.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::Key;

class RegUtilEnumeration : public testing::Test {
protected:
    void SetUp() override {
        key_ = RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Enumerated");
        ASSERT_NE(key_, nullptr);
        // Only the subkeys' existence matters, so each handle is closed at once. Subkeys are
        // enumerated as b, Tunnel-Alpha, Äpfel, not in creation order, and the indexes below rely
        // on that.
        for (const char16_t* name : {u"Tunnel-Alpha", u"b", u"Äpfel"}) RegUtilCloseKey(RegUtilCreateKey(key_, name));
        RegUtilSetDword(key_, u"short", 1);
        RegUtilSetDword(key_, u"a longer name", 1);
    }
    void TearDown() override { RegUtilCloseKey(key_); }
    HKEY key_ = nullptr;
};

TEST_F(RegUtilEnumeration, InfoGivesTheLongestNamePlusOne) {
    DWORD count = 0;
    DWORD longest = 0;
    ASSERT_EQ(RegUtilQuerySubKeyInfo(key_, &count, &longest), 1);
    EXPECT_EQ(count, 3u);
    // Tunnel-Alpha has 12 characters, giving 13; the value "a longer name" has 13, giving 14.
    EXPECT_EQ(longest, 13u);
    ASSERT_EQ(RegUtilQueryValueInfo(key_, &count, &longest), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(longest, 14u);
    // The count is required, while the longest length may be left out.
    EXPECT_EQ(RegUtilQuerySubKeyInfo(key_, nullptr, &longest), 0);
    EXPECT_EQ(RegUtilQuerySubKeyInfo(key_, &count, nullptr), 1);
}

TEST_F(RegUtilEnumeration, TooSmallACapacityGivesZeroAndNoCutName) {
    WCHAR name[16];
    std::fill(std::begin(name), std::end(name), u'?');
    EXPECT_EQ(RegUtilEnumSubKey(key_, 1, name, 12), 0) << "Tunnel-Alpha needs 13 with its terminator";
    EXPECT_EQ(name[0], u'?');
    ASSERT_EQ(RegUtilEnumSubKey(key_, 1, name, 13), 1);
    EXPECT_EQ(std::u16string(name), u"Tunnel-Alpha");
    EXPECT_EQ(RegUtilEnumSubKey(key_, 3, name, 16), 0);
    EXPECT_EQ(RegUtilEnumSubKey(key_, 0, nullptr, 16), 0);
    EXPECT_EQ(RegUtilEnumSubKey(key_, 0, name, 0), 0);
    ASSERT_EQ(RegUtilEnumValue(key_, 0, name, 16), 1);
    EXPECT_EQ(std::u16string(name), u"short");
    // "short" needs 6 with its terminator.
    EXPECT_EQ(RegUtilEnumValue(key_, 1, name, 5), 0);
}

TEST_F(RegUtilEnumeration, NarrowNamesAreWholeOrNotAtAll) {
    char name[8];
    ASSERT_EQ(RegUtilEnumSubKeyA(key_, 0, name, 8), 1);
    EXPECT_STREQ(name, "b");
    ASSERT_EQ(RegUtilEnumSubKeyA(key_, 2, name, 8), 1);
    EXPECT_STREQ(name, "Äpfel") << "six bytes and the terminator";
    // Ä takes two bytes in narrow text, so this name needs 7 bytes though 6 wide characters would
    // hold it.
    EXPECT_EQ(RegUtilEnumSubKeyA(key_, 2, name, 6), 0) << "fits as wide text, not as ANSI text";
}

}  // namespace
