/*
 * Checks hex decoding into a malloc'd buffer and encoding back to upper-case text. Decode turns
 * the out-parameters into a vector so that cases compare directly. A result of 1 means done, even
 * for odd or non-hex input; 0 is what a null argument gives.
 */
#include "common/tessolink/runtime/hex_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Decode(const char* hex, int* result) {
    uint8_t* bytes = nullptr;
    // Starts at 99 so that the empty text passes only if the length is really set to 0.
    size_t length = 99;
    *result = HexStringToBytes(hex, &bytes, &length);
    std::vector<uint8_t> out;
    // The buffer belongs to the caller after a success, even when its length is 0.
    if (*result == 1) {
        EXPECT_NE(bytes, nullptr);
        out.assign(bytes, bytes + length);
        std::free(bytes);
    }
    return out;
}

TEST(HexCodec, DecodesPairsWithStrtolSemantics) {
    struct Case {
        const char* hex;
        std::vector<uint8_t> bytes;
    };
    // Each pair is parsed on its own: "+1FF" is "+1" and "FF", and "-1" is -1, kept as the byte
    // 0xFF.
    const Case cases[] = {
        {"0a1B", {0x0A, 0x1B}},
        {"abc", {0xAB}},         // a final odd character is ignored
        {"", {}},                // the empty text: done, length 0
        {"zz", {0x00}},          // not a hex digit
        {"5z", {0x05}},          // a digit, then a non-digit
        {" 5", {0x05}},          // strtol skips the blank
        {"-1", {0xFF}},          // and takes a sign
        {"+1FF", {0x01, 0xFF}},
        {"0x", {0x00}},
    };
    for (const Case& c : cases) {
        int result = 0;
        EXPECT_EQ(Decode(c.hex, &result), c.bytes) << c.hex;
        EXPECT_EQ(result, 1) << c.hex;
    }
    uint8_t* bytes = nullptr;
    size_t length = 0;
    EXPECT_EQ(HexStringToBytes("00", nullptr, &length), 0);
    EXPECT_EQ(HexStringToBytes("00", &bytes, nullptr), 0);
    EXPECT_EQ(HexStringToBytes(nullptr, &bytes, &length), 0);
}

TEST(HexCodec, EncodesUpperCaseHighNibbleFirst) {
    const uint8_t bytes[] = {0x00, 0xFF, 0x1e, 0xA7};
    EXPECT_EQ(BytesToHexString(bytes, 2), "00FF");
    EXPECT_EQ(BytesToHexString(bytes, 4), "00FF1EA7");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
    int result = 0;
    EXPECT_EQ(Decode(BytesToHexString(bytes, 4).c_str(), &result), std::vector<uint8_t>(bytes, bytes + 4));
}

}  // namespace
