// The login body as it goes out to a gateway that asked for encoding: every body length, on both sides
// of the padding boundary where a buffer sized from the body alone would be too small, is encoded and
// reads back whole.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/session/login_body.h"
#include "tests/peers/login_encoding/login_encoding_decoder.h"

namespace {

using namespace tessolink::session;
using peers::login_encoding::DecodedLoginRequest;
using peers::login_encoding::DecodeLoginRequest;
using peers::login_encoding::DecodeStatus;

CSslvpnInfoXml InfoFor(const char* flags) {
    CSslvpnInfoXml info;
    std::string xml = std::string("<info><api salt=\"5a1t\" f=\"") + flags + "\"/></info>";
    EXPECT_EQ(info.ParseXml(xml.c_str()), 0);
    return info;
}

TEST(LoginBodyEncodingTest, EveryLengthAroundThePaddingBoundary) {
    for (const char* flags : {"0", "2000"}) {
        CSslvpnInfoXml info = InfoFor(flags);
        // (n + 2) mod 32 in 1..13 is where the padding reaches 19 bytes and more.
        for (size_t n = 1; n <= 70; ++n) {
            std::string body(n, 'b');
            SecureString encoded;
            ASSERT_TRUE(EncodeLoginBody(info, body, encoded)) << flags << " " << n;
            DecodedLoginRequest decoded;
            ASSERT_EQ(DecodeLoginRequest(std::string(encoded), "5a1t", decoded), DecodeStatus::Ok) << n;
            EXPECT_EQ(decoded.sha3, std::string(flags) == "2000");
            EXPECT_EQ(decoded.request, body);
        }
    }
}

TEST(LoginBodyEncodingTest, PlainWithoutASalt) {
    CSslvpnInfoXml info;
    SecureString encoded("left");
    EXPECT_FALSE(EncodeLoginBody(info, "username=a", encoded));
    EXPECT_TRUE(encoded.empty());
}

}  // namespace
