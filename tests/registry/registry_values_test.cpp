/*
 * Checks how values are stored, queried, enumerated and deleted under one key of the current user.
 * The fixture opens that key before a test and closes the handle after it, but does not delete the
 * key or its values. The tests go through the shared helpers for plain reads and writes and call
 * the API directly where sizes, short buffers or narrow text matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/registry/registry_test_util.h"

namespace {

using regtest::Key;

class RegistryValues : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Values", key_), ERROR_SUCCESS); }
    Key key_;
};

TEST_F(RegistryValues, ValuesAreStoredByteForByteWithTheirType) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<uint8_t> bytes;
    };
    // The type is a mere label here: a three-byte REG_SZ and a one-byte REG_DWORD must come back
    // unchanged. The strings with embedded zeros pass an explicit length, since the constructor
    // would otherwise stop at the first zero; "multi" is 5 units plus a terminator, 12 bytes.
    const Case cases[] = {
        {u"terminated", REG_SZ, regtest::Utf16Bytes(u"text", true)},
        {u"unterminated", REG_SZ, regtest::Utf16Bytes(u"text", false)},
        {u"odd", REG_SZ, {'a', 0, 'b'}},
        {u"expand", REG_EXPAND_SZ, regtest::Utf16Bytes(u"%SystemRoot%\\x", true)},
        {u"multi", REG_MULTI_SZ, regtest::Utf16Bytes(std::u16string(u"a\0bb\0", 5), true)},
        {u"embedded", REG_SZ, regtest::Utf16Bytes(std::u16string(u"a\0b", 3), false)},
        {u"binary", REG_BINARY, {0, 1, 2, 0xFF, 0}},
        {u"empty", REG_BINARY, {}},
        {u"dword", REG_DWORD, {1, 2, 3, 4}},
        {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"short dword", REG_DWORD, {9}},
        {u"", REG_SZ, regtest::Utf16Bytes(u"default value", true)},
    };
    // Writing everything before reading anything would reveal one value overwriting another.
    for (const Case& c : cases) ASSERT_EQ(regtest::SetBytes(key_, c.name, c.type, c.bytes), ERROR_SUCCESS);
    for (const Case& c : cases) {
        regtest::Value value = regtest::Read(key_, c.name);
        EXPECT_EQ(value.status, ERROR_SUCCESS);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.bytes, c.bytes) << "value " << static_cast<int>(c.name[0]);
    }
    EXPECT_EQ(regtest::Read(key_, nullptr).bytes, regtest::Utf16Bytes(u"default value", true)) << "null names the default";
}

TEST_F(RegistryValues, QueriesReportSizesAndRefuseShortBuffers) {
    ASSERT_EQ(regtest::SetString(key_, u"Name", u"abcdef"), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key_, u"NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Six letters and the terminator make 7 UTF-16 units, 14 bytes.
    EXPECT_EQ(size, 14u);
    BYTE buffer[16];
    // A known fill makes a partial write visible after the refused call below.
    std::memset(buffer, 0xAA, sizeof buffer);
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u) << "the size needed";
    EXPECT_EQ(buffer[0], 0xAA) << "nothing truncated into the buffer";
    // A data buffer without a size is refused, as its capacity is unknown.
    EXPECT_EQ(RegQueryValueExW(key_, u"Name", nullptr, &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key_, u"Missing", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key_, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key_, u"name"), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Read(key_, u"Name").status, ERROR_FILE_NOT_FOUND);
    // Null data with a nonzero size is an error, unlike the empty value with size 0.
    EXPECT_EQ(RegSetValueExW(key_, u"x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST_F(RegistryValues, OverwritingKeepsTheStoredNameAndPlace) {
    ASSERT_EQ(regtest::SetDword(key_, u"First", 1), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(key_, u"Second", 2), ERROR_SUCCESS);
    // Names match without regard to case, so this replaces the value "First" and changes its type
    // from REG_DWORD to REG_SZ.
    ASSERT_EQ(regtest::SetString(key_, u"FIRST", u"now text"), ERROR_SUCCESS);
    WCHAR name[32];
    DWORD length = 32;
    DWORD type = 0;
    // Indexes 0 and 1 are expected to be this test's values, so the key must hold no others when
    // it starts.
    ASSERT_EQ(RegEnumValueW(key_, 0, name, &length, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"First");
    EXPECT_EQ(type, REG_SZ);
    length = 32;
    ASSERT_EQ(RegEnumValueW(key_, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Second");
    // "Second" needs 7 units with its terminator, so 3 is too small. The call also writes to
    // `length`, which is why it is set again each time.
    length = 3;
    EXPECT_EQ(RegEnumValueW(key_, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 32;
    EXPECT_EQ(RegEnumValueW(key_, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryValues, NarrowCallsConvertNamesAndTextThroughTheAnsiCodePage) {
    const char* utf8 = "Grüße";
    // In UTF-8 both ü and ß take two bytes, so the text is 7 bytes and 8 with its terminator.
    ASSERT_EQ(RegSetValueExA(key_, "Größe", 0, REG_SZ, reinterpret_cast<const BYTE*>(utf8), 8), ERROR_SUCCESS);
    // Matching ignores case letter by letter: Ö equals ö, but ß does not become SS, so this is a
    // different name.
    EXPECT_EQ(regtest::Read(key_, u"GRÖSSE").status, ERROR_FILE_NOT_FOUND);
    regtest::Value wide = regtest::Read(key_, u"GRÖßE");
    EXPECT_EQ(wide.bytes, regtest::Utf16Bytes(u"Grüße", true)) << "stored as UTF-16";
    char narrow[16];
    DWORD size = sizeof narrow;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key_, "größe", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_STREQ(narrow, "Grüße");
    ASSERT_EQ(regtest::SetDword(key_, u"Number", 5), ERROR_SUCCESS);
    DWORD number = 0;
    size = sizeof number;
    ASSERT_EQ(RegQueryValueExA(key_, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
    EXPECT_EQ(number, 5u) << "other types pass unchanged";
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\values", &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
}

}  // namespace
