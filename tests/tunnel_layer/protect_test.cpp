/*
 * Protects text to upper-case hex and back, with 1 as the direction for protecting and 0 for
 * unprotecting. The narrow function returns its result and the CString one replaces the text in
 * place. Errors have no code of their own: the result is simply empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/mfc/cstring.h"

namespace {

TEST(CrossProcessProtect, HexLengthIsTwiceThePaddedSize) {
    // The terminator is padded along with the text. 15 characters and NUL fill one 16-byte block,
    // 32 digits; 16 characters need 17 bytes, so two blocks and 64 digits; 255 give 256 bytes and
    // 512 digits.
    for (const auto& [text, hexLength] : {std::pair<std::string, size_t>{"", 32}, {std::string(15, 'p'), 32},
                                          {std::string(16, 'p'), 64}, {std::string(255, 'p'), 512}}) {
        const std::string hex = CrossProcessProtectHex(text.c_str(), 1);
        EXPECT_EQ(hex.size(), hexLength) << text.size();
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(CrossProcessProtectHex(hex.c_str(), 0), text);
    }
}

TEST(CrossProcessProtect, TextOverTheLimitGivesTheEmptyResult) {
    EXPECT_EQ(CrossProcessProtectHex(std::string(256, 'p').c_str(), 1), "");
}

TEST(CrossProcessProtect, BadHexUnprotectsToTheEmptyText) {
    const std::string good = CrossProcessProtectHex("secret", 1);
    // In order: an odd digit count, 15 bytes instead of a whole block, a last pair that is not
    // hex, no text, a single digit, and a full block's length of non-digits.
    for (const std::string& bad : {good.substr(1), good.substr(0, 30), good.substr(0, good.size() - 2) + "ZZ",
                                   std::string(), std::string("0"), std::string(32, 'g')}) {
        EXPECT_EQ(CrossProcessProtectHex(bad.c_str(), 0), "") << bad;
    }
    EXPECT_EQ(CrossProcessProtectHex(nullptr, 1), "");
}

TEST(CrossProcessProtect, WideRoundTripKeepsNonAsciiText) {
    CString text(u"pr\u00f6xy-\u7528\u6237");
    const CString original = text;
    CrossProcessProtectString(text, 1);
    EXPECT_EQ(text.GetLength(), 32);  // 13 UTF-8 bytes + NUL pad to 16
    EXPECT_NE(std::u16string(text.GetString()), std::u16string(original.GetString()));
    CrossProcessProtectString(text, 0);
    EXPECT_EQ(std::u16string(text.GetString()), std::u16string(original.GetString()));
}

TEST(CrossProcessProtect, OutputDiffersFromThePlainText) {
    // 41 is the hex code of 'A', so six in a row would show the text merely encoded.
    const std::string hex = CrossProcessProtectHex("AAAAAAAAAAAAAAA", 1);
    EXPECT_EQ(hex.find("414141414141"), std::string::npos);
}

}  // namespace
