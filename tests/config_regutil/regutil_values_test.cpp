/*
 * Checks the typed value readers and writers of RegUtil against the raw bytes in the registry. Put
 * plants values for the readers, among them malformed ones such as text of odd length, and Stored
 * shows what the writers left behind. The string, multi-string and binary readers allocate a
 * buffer that the test releases with RegUtilFree. Several tests fill the outputs with junk first,
 * to prove that a failed read clears them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::Key;
using regutil_test::Put;
using regutil_test::Stored;

class RegUtilValues : public testing::Test {
protected:
    // A failed assertion here skips the test body but not TearDown, which then passes a null
    // handle to RegUtilCloseKey; that call answers 0 for null.
    void SetUp() override {
        key_ = RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient\\Test");
        ASSERT_NE(key_, nullptr);
    }
    void TearDown() override { RegUtilCloseKey(key_); }
    HKEY key_ = nullptr;
};

TEST_F(RegUtilValues, QueryDwordTakesOnlyADwordAndLeavesOutZeroOtherwise) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        int result;
        DWORD out;
    };
    // "short text" and "binary" are exactly four bytes long, so size alone would let them through;
    // the type has to be checked as well.
    const Case cases[] = {
        {u"dword", REG_DWORD, {7, 0, 0, 0}, 1, 7},
        {u"short text", REG_SZ, {'a', 0, 0, 0}, 0, 0},
        {u"binary", REG_BINARY, {1, 2, 3, 4}, 0, 0},
        {u"long text", REG_SZ, {'a', 0, 'b', 0, 'c', 0, 0, 0}, 0, 0},
        {u"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Put(key_, c.name, c.type, c.bytes), ERROR_SUCCESS);
        // Junk in the output shows that a refused read really writes zero.
        DWORD out = 0xDEADBEEF;
        // Only the first letter labels a failure, since the wide name cannot be streamed as narrow
        // text.
        EXPECT_EQ(RegUtilQueryDword(key_, c.name, &out), c.result) << static_cast<char>(c.name[0]);
        EXPECT_EQ(out, c.out) << static_cast<char>(c.name[0]);
    }
    DWORD out = 0xDEADBEEF;
    EXPECT_EQ(RegUtilQueryDword(key_, u"missing", &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(RegUtilQueryDword(key_, u"dword", nullptr), 0);
    EXPECT_EQ(RegUtilQueryDwordA(key_, "DWORD", &out), 1);
    EXPECT_EQ(out, 7u);
}

TEST_F(RegUtilValues, QueryQwordTakesOnlyAQword) {
    ASSERT_EQ(RegUtilSetQword(key_, u"q", 0x0102030405060708ull), 1);
    // Eight bytes, the size of a QWORD, so only the type can refuse it.
    ASSERT_EQ(Put(key_, u"eight bytes of text", REG_SZ, {'a', 0, 'b', 0, 'c', 0, 0, 0}), ERROR_SUCCESS);
    ULONGLONG out = 1;
    EXPECT_EQ(RegUtilQueryQword(key_, u"q", &out), 1);
    EXPECT_EQ(out, 0x0102030405060708ull);
    EXPECT_EQ(RegUtilQueryQword(key_, u"eight bytes of text", &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(RegUtilQueryQword(key_, nullptr, &out), 0);
    // To the registry a null name means the key's default value; the setter refuses it instead of
    // writing there.
    EXPECT_EQ(RegUtilSetQword(key_, nullptr, 1), 0);
    EXPECT_EQ(RegUtilSetQword(nullptr, u"q", 1), 0);
}

TEST_F(RegUtilValues, WritersStoreTheDocumentedSizes) {
    EXPECT_EQ(RegUtilSetString(key_, u"empty", u""), 1);
    EXPECT_EQ(Stored(key_, u"empty"), (std::vector<uint8_t>{0, 0})) << "the terminator only";
    EXPECT_EQ(RegUtilSetString(key_, u"abc", u"abc"), 1);
    // Three characters and the terminator at two bytes each give 8.
    EXPECT_EQ(Stored(key_, u"abc").size(), 8u);
    EXPECT_EQ(RegUtilSetString(key_, u"null", nullptr), 0);
    // The refused null text must not leave an empty value behind.
    EXPECT_EQ(RegUtilValueExists(key_, u"null"), 0);

    DWORD type = 0;
    // The literal ends in its written zero plus the implicit one, and that double zero marks the
    // end of the list.
    EXPECT_EQ(RegUtilSetMultiString(key_, u"multi", u"a\0bb\0"), 1);
    EXPECT_EQ(Stored(key_, u"multi", &type),
              (std::vector<uint8_t>{'a', 0, 0, 0, 'b', 0, 'b', 0, 0, 0, 0, 0}))
        << "4 + 6 + 2 = 12 bytes";
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(RegUtilSetMultiStringA(key_, "multiA", "a\0bb\0"), 1);
    // Six narrow characters, zeros included, become six UTF-16 units, hence 12 bytes.
    EXPECT_EQ(Stored(key_, u"multiA").size(), 12u);
    EXPECT_EQ(RegUtilSetMultiString(key_, u"none", u""), 1);
    // An empty list is stored as one zero character, not two.
    EXPECT_EQ(Stored(key_, u"none").size(), 2u);
    EXPECT_EQ(RegUtilSetMultiString(key_, u"null", nullptr), 0);

    EXPECT_EQ(RegUtilSetDword(key_, u"d", 5), 1);
    EXPECT_EQ(Stored(key_, u"d", &type), (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    const BYTE bytes[3] = {9, 8, 7};
    EXPECT_EQ(RegUtilSetBinary(key_, u"b", bytes, 3), 1);
    EXPECT_EQ(Stored(key_, u"b", &type), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(RegUtilSetBinary(key_, u"b", nullptr, 3), 0);
    EXPECT_EQ(RegUtilSetStringA(key_, "Grüße", "Größe"), 1);
    WCHAR* text = nullptr;
    // Case folding goes character by character: Ü matches ü, but SS does not match ß. The failed
    // query leaves no buffer to free.
    ASSERT_EQ(RegUtilQueryString(key_, u"GRÜSSE", &text, nullptr), 0);
    ASSERT_EQ(RegUtilQueryString(key_, u"GRÜßE", &text, nullptr), 1);
    EXPECT_EQ(std::u16string(text), u"Größe");
    RegUtilFree(text);
}

TEST_F(RegUtilValues, TextReadersTerminateWhateverIsStored) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        int result;
        std::u16string text;
        DWORD length;
    };
    // The length counts the whole characters stored, including a stored terminator, and is not the
    // length of the text. "hi" with its zero is 6 / 2 = 3, without it 4 / 2 = 2; the odd value has
    // 3 / 2 = 1 although two characters come back, because the half character is completed with a
    // zero byte. With an embedded zero the text ends early, but the length still covers all three
    // units.
    const Case cases[] = {
        {u"plain", REG_SZ, {'h', 0, 'i', 0, 0, 0}, 1, u"hi", 3},
        {u"unterminated", REG_SZ, {'h', 0, 'i', 0}, 1, u"hi", 2},
        {u"odd", REG_SZ, {'h', 0, 'i'}, 1, u"hi", 1},
        {u"one byte", REG_EXPAND_SZ, {'x'}, 1, u"x", 0},
        {u"expand", REG_EXPAND_SZ, {'%', 0, 'A', 0, '%', 0}, 1, u"%A%", 3},
        {u"embedded", REG_SZ, {'a', 0, 0, 0, 'b', 0}, 1, u"a", 3},
        {u"empty", REG_SZ, {}, 0, u"", 0},
        {u"binary", REG_BINARY, {'h', 0}, 0, u"", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Put(key_, c.name, c.type, c.bytes), ERROR_SUCCESS);
        // An invalid pointer as junk: a failed read has to replace it with null, or the
        // RegUtilFree at the end of the loop would be given a bad address.
        WCHAR* text = reinterpret_cast<WCHAR*>(1);
        DWORD length = 99;
        EXPECT_EQ(RegUtilQueryString(key_, c.name, &text, &length), c.result) << static_cast<char>(c.name[0]);
        if (c.result == 1) {
            EXPECT_EQ(std::u16string(text), c.text);
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(length, 0u);
        }
        RegUtilFree(text);
    }
    char* narrow = nullptr;
    DWORD length = 0;
    // The single UTF-16 unit 0x00FC is ü, which takes two bytes in the narrow result.
    ASSERT_EQ(Put(key_, u"umlaut", REG_SZ, {0xFC, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(RegUtilQueryStringA(key_, "umlaut", &narrow, &length), 1);
    EXPECT_STREQ(narrow, "ü");
    EXPECT_EQ(length, 2u);
    RegUtilFree(narrow);
}

TEST_F(RegUtilValues, MultiStringReadersEndInZeros) {
    ASSERT_EQ(Put(key_, u"list", REG_MULTI_SZ, {'a', 0, 0, 0, 0xFC, 0, 0, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Put(key_, u"no double end", REG_MULTI_SZ, {'a', 0, 'b', 0, 'c'}), ERROR_SUCCESS);
    ASSERT_EQ(Put(key_, u"one byte", REG_MULTI_SZ, {'a'}), ERROR_SUCCESS);
    WCHAR* strings = nullptr;
    DWORD size = 0;
    ASSERT_EQ(RegUtilQueryMultiString(key_, u"list", &strings, &size), 1);
    EXPECT_EQ(size, 10u);
    // The size reports the 10 stored bytes only, but 7 units, or 14 bytes, can be read: the buffer
    // continues with zeros past the reported size.
    EXPECT_EQ(std::u16string(strings, 7), std::u16string(u"a\0\u00FC\0\0\0\0", 7)) << "four more zero bytes";
    RegUtilFree(strings);
    ASSERT_EQ(RegUtilQueryMultiString(key_, u"no double end", &strings, &size), 1);
    // Five bytes are two and a half characters; the missing half is taken as zero and gives the c.
    // Index 3 ends the text and index 4 holds the second zero that ends the list.
    EXPECT_EQ(std::u16string(strings), u"abc");
    EXPECT_EQ(strings[4], u'\0');
    RegUtilFree(strings);
    // One byte is less than a whole wide character, and here that is a refusal, unlike in
    // RegUtilQueryString. The output is null, so nothing is freed.
    EXPECT_EQ(RegUtilQueryMultiString(key_, u"one byte", &strings, &size), 0);
    EXPECT_EQ(strings, nullptr);

    char* narrow = nullptr;
    ASSERT_EQ(RegUtilQueryMultiStringA(key_, "LIST", &narrow, &size), 1);
    EXPECT_EQ(size, 6u) << "a, NUL, the two bytes of ü, NUL, NUL";
    // Reads two bytes past the reported size of 6 to see that they are zero.
    EXPECT_EQ(std::string(narrow, 8), std::string("a\0\xC3\xBC\0\0\0\0", 8));
    RegUtilFree(narrow);
    ASSERT_EQ(RegUtilQueryMultiStringA(key_, "one byte", &narrow, &size), 1) << "the narrow form takes one byte";
    RegUtilFree(narrow);
}

TEST_F(RegUtilValues, BinaryReadersTakeTheExactSizeOfABinaryValue) {
    ASSERT_EQ(Put(key_, u"salt", REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);
    // The same three bytes under a text type, to show that the binary reader goes by type.
    ASSERT_EQ(Put(key_, u"text", REG_SZ, {1, 2, 3}), ERROR_SUCCESS);
    BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(RegUtilQueryBinary(key_, u"salt", &data, &size), 1);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{1, 2, 3}));
    RegUtilFree(data);
    // Junk again, so the null and the zero below must come from the failed read.
    data = reinterpret_cast<BYTE*>(1);
    size = 9;
    EXPECT_EQ(RegUtilQueryBinary(key_, u"text", &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // The data pointer is required; a caller cannot ask for the size alone.
    EXPECT_EQ(RegUtilQueryBinary(key_, u"salt", nullptr, &size), 0);
    EXPECT_EQ(RegUtilQueryBinaryA(key_, "SALT", &data, &size), 1);
    RegUtilFree(data);
    // Freeing null is allowed, so callers can free after a failed read too.
    RegUtilFree(nullptr);
}

TEST_F(RegUtilValues, ExistsAndDelete) {
    ASSERT_EQ(RegUtilSetDword(key_, u"v", 1), 1);
    EXPECT_EQ(RegUtilValueExists(key_, u"V"), 1);
    EXPECT_EQ(RegUtilValueExistsA(key_, "v"), 1);
    EXPECT_EQ(RegUtilDeleteValueA(key_, "v"), 1);
    EXPECT_EQ(RegUtilValueExists(key_, u"v"), 0);
    // Deleting a value that is already gone answers 0, so this result does not mean that the value
    // is still there.
    EXPECT_EQ(RegUtilDeleteValue(key_, u"v"), 0);
}

}  // namespace
