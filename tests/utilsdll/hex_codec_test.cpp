/*
 * Converts bytes to hex text and back through the narrow, wide and legacy functions. Writers
 * return the number of digits without the terminator, readers the number of bytes, and both return
 * -1 when they refuse. A refusal must leave the output untouched, which the tests show by filling
 * the buffer beforehand.
 */
#include "platform/suite/utilsdll/hex_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(HexCodec, WritesUpperCaseAndReadsEitherCase) {
    const std::vector<BYTE> bytes = {0x00, 0x1F, 0xA0, 0xFF, 0x7e};
    WCHAR wide[16] = {};
    ASSERT_EQ(bin2hexW(bytes.data(), 5, wide, 16), 10);
    EXPECT_EQ(std::u16string(wide), u"001FA0FF7E");
    WCHAR tchar[16] = {};
    ASSERT_EQ(bin2hexT(bytes.data(), 5, tchar, 16), 10);
    EXPECT_EQ(std::u16string(tchar), u"001FA0FF7E");

    for (const char* text : {"001FA0FF7E", "001fa0ff7e", "001Fa0fF7E"}) {
        std::array<BYTE, 8> out{};
        ASSERT_EQ(hex2binA(text, out.data(), out.size()), 5) << text;
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 5), bytes) << text;
        const std::u16string wideText(text, text + 10);
        // Cleared so that the wide reader cannot pass on the bytes the narrow one left behind.
        out.fill(0);
        ASSERT_EQ(hex2binW(wideText.c_str(), out.data(), out.size()), 5) << text;
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 5), bytes) << text;
    }
}

TEST(HexCodec, WriterRefusesTooSmallBufferWithoutWriting) {
    const BYTE bytes[] = {1, 2, 3};
    WCHAR text[6];
    std::fill(std::begin(text), std::end(text), u'#');
    EXPECT_EQ(bin2hexW(bytes, 3, text, 6), -1);  // needs 7 with the terminator
    EXPECT_EQ(text[0], u'#');
    WCHAR exact[7];
    EXPECT_EQ(bin2hexW(bytes, 3, exact, 7), 6);
    EXPECT_EQ(exact[6], u'\0');
    EXPECT_EQ(bin2hexW(nullptr, 3, exact, 7), -1);
    // No bytes still need one character for the terminator. The 0 returned is a success, unlike
    // the -1 for null input.
    EXPECT_EQ(bin2hexW(bytes, 0, exact, 1), 0);
}

TEST(HexCodec, ReaderRefusesBadText) {
    struct Case {
        const char* text;
        DWORD capacity;
    };
    const Case cases[] = {
        {"ABC", 8},     // odd number of digits
        {"AG", 8},      // not a digit
        {"0x12", 8},    // a prefix is not hex
        {"12 34", 8},   // nor is a space
        {"123456", 2},  // three bytes into two
    };
    for (const Case& c : cases) {
        std::array<BYTE, 8> out{};
        // "12 34" and "123456" begin with a good pair, so a reader that stored while it scanned
        // would leave 0x12 here. The text has to be checked in full before the first write.
        out.fill(0xEE);
        EXPECT_EQ(hex2binA(c.text, out.data(), c.capacity), -1) << c.text;
        EXPECT_EQ(out[0], 0xEE) << c.text << ": a refused text writes nothing";
    }
    BYTE out[1];
    EXPECT_EQ(hex2binA(nullptr, out, 1), -1);
    // Empty text is valid and gives no bytes, while null is refused.
    EXPECT_EQ(hex2binA("", out, 1), 0);
}

TEST(HexCodec, LegacyReaderStopsAt1024Bytes) {
    // One byte over the legacy limit gives 2050 digits. The output has room for 4096 bytes, so the
    // refusal cannot come from its size.
    std::vector<BYTE> data(1025, 0xAB);
    std::vector<WCHAR> text(2 * data.size() + 1);
    ASSERT_EQ(bin2hexW(data.data(), 1025, text.data(), static_cast<DWORD>(text.size())), 2050);
    std::vector<BYTE> out(4096);
    EXPECT_EQ(hex2bin(text.data(), out.data(), static_cast<DWORD>(out.size())), -1);
    // Cutting the text at 2048 digits leaves exactly 1024 bytes, which are accepted.
    text[2048] = 0;
    EXPECT_EQ(hex2bin(text.data(), out.data(), static_cast<DWORD>(out.size())), 1024);
}

}  // namespace
