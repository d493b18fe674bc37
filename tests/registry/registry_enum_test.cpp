/*
 * Lists subkeys and queries key statistics, checking order, buffer limits and freshness. Keys are
 * made through one handle, a full path or a second process and then enumerated by index through
 * the parent handle. Since an index only means a position in the current sorted list, the same
 * index can name another key after each change.
 */
#include <gtest/gtest.h>

#include "tests/registry/registry_test_util.h"

namespace {

using regtest::Key;

TEST(RegistryEnumeration, SubkeysComeInNameOrderWithoutCase) {
    Key parent;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Order", parent), ERROR_SUCCESS);
    for (const char16_t* name : {u"beta", u"Alpha", u"A_B", u"AB", u"gamma", u"Äpfel", u"Zulu", u"apple"}) {
        Key child;
        ASSERT_EQ(regtest::Create(parent, name, child), ERROR_SUCCESS);
    }
    // Names compare as if in capitals, by character code: '_' (0x5F) follows 'P' (0x50), so A_B
    // comes after apple, though it would precede a small 'p' (0x70). Ä (0xC4) lies beyond Z and
    // comes last.
    EXPECT_EQ(regtest::SubKeys(parent),
              (std::vector<std::u16string>{u"AB", u"Alpha", u"apple", u"A_B", u"beta", u"gamma", u"Zulu", u"Äpfel"}));
}

TEST(RegistryEnumeration, NamesAreNeverTruncated) {
    Key parent;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Names", parent), ERROR_SUCCESS);
    Key child;
    ASSERT_EQ(regtest::Create(parent, u"exactly10c", child), ERROR_SUCCESS);
    // The question mark is a marker: if it is still there after the failed call, nothing was
    // written to the buffer.
    WCHAR name[16] = {u'?'};
    // The name has 10 characters and needs an eleventh place for the terminator, so 10 is one
    // short. On success the length comes back as 10, without the terminator.
    DWORD length = 10;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(name[0], u'?');
    EXPECT_EQ(RegEnumKeyW(parent, 0, name, 10), ERROR_MORE_DATA);
    length = 11;
    ASSERT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(std::u16string(name), u"exactly10c");
    EXPECT_EQ(RegEnumKeyW(parent, 1, name, 16), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryEnumeration, TheCacheFollowsChangesOfTheStore) {
    Key parent;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Changing", parent), ERROR_SUCCESS);
    Key b;
    ASSERT_EQ(regtest::Create(parent, u"b", b), ERROR_SUCCESS);
    WCHAR name[8];
    // Enumerating once before the changes matters, since a list remembered from this call would be
    // out of date at each later step.
    ASSERT_EQ(RegEnumKeyW(parent, 0, name, 8), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"b");
    Key a;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Changing\\a", a), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyW(parent, 0, name, 8), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"a") << "a key made through another handle";
    ASSERT_EQ(RegDeleteKeyW(parent, u"a"), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyW(parent, 0, name, 8), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"b");
    // Another process's key shows up too.
    ASSERT_EQ(regtest::RunHelper({"write", "Software\\Changing\\c", "x", "1"}), 0);
    EXPECT_EQ(regtest::SubKeys(parent), (std::vector<std::u16string>{u"b", u"c"}));
}

TEST(RegistryEnumeration, QueryInfoGivesCountsAndTheLongestNames) {
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Info", key), ERROR_SUCCESS);
    Key child;
    ASSERT_EQ(regtest::Create(key, u"short", child), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(key, u"much longer name", child), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(key, u"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(key, u"longest value name", u"0123456789"), ERROR_SUCCESS);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0, descriptor = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                               &maxValue, &descriptor, &written),
              ERROR_SUCCESS);
    // The figures follow from the data above: "much longer name" has 16 characters and "longest
    // value name" 18, while the ten digits plus terminator take 11 * 2 = 22 bytes.
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 16u) << "characters, without terminator";
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 18u);
    EXPECT_EQ(maxValue, 22u) << "bytes";
    // The header of a self-relative security descriptor alone takes 20 bytes, so a larger size
    // means that it has content as well.
    EXPECT_GT(descriptor, 20u);
    EXPECT_NE(written.dwHighDateTime, 0u);
}

}  // namespace
