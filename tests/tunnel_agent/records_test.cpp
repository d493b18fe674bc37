// The request codec, the status readers and the scrambler, without a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/tessolink/tunnel/field_scrambler.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "common/tessolink/tunnel/sslvpn_status.h"

namespace {

using namespace tessolink::tunnel;

// The payload starts at 6, which is not a multiple of 4, so the value has to be stored bytewise.
// The expected bytes hold the code 11 at offset 4, then 0x44 down to 0x11 at 6 to 9; the last zero
// shows that nothing is written past the value.
TEST(TunnelRecords, UnalignedValueIsWrittenLittleEndianAtSix) {
    SSL_VPN_PIPE_REQUEST request;
    BeginRequest(request, kSslvpnSetVersion);
    WriteRequestU32(request, kSslvpnPayloadOffset, 0x11223344u);
    const uint8_t expected[] = {0, 0, 0, 0, 11, 0, 0x44, 0x33, 0x22, 0x11, 0};
    EXPECT_EQ(std::memcmp(request.bytes, expected, sizeof expected), 0);
    EXPECT_EQ(ReadRequestU32(request, kSslvpnPayloadOffset), 0x11223344u);
}

// The length sent is the smallest of the text, its field size and 4095: 300 characters from a
// field of 260 send 260, and 5000 from a field of 4096 send 4095. A zero must follow in each case.
TEST(TunnelRecords, TextPayloadIsBoundedByItsSourceFieldAndTheRecord) {
    struct Case {
        size_t length;
        size_t fieldSize;
        size_t sent;
    };
    for (const Case& c : {Case{10, 260, 10}, Case{300, 260, 260}, Case{5000, 4096, 4095}, Case{4095, 4096, 4095}}) {
        std::string text(c.length, 'x');
        SSL_VPN_PIPE_REQUEST request;
        BeginRequest(request, kSslvpnSetServer);
        WriteRequestText(request, text.c_str(), c.fieldSize);
        EXPECT_EQ(ReadRequestText(request, kSslvpnPayloadOffset, 5000).size(), c.sent) << c.length << "/" << c.fieldSize;
        EXPECT_EQ(request.bytes[kSslvpnPayloadOffset + c.sent], 0);
    }
}

// Connect fields begin at 8, not at the payload offset 6 used for texts and numbers. The IPv6
// bytes follow 16 bytes after the IPv4 ones, so the last of them is at 152 + 16 + 15 = 183. From
// 216 on the record must be zero.
TEST(TunnelRecords, ConnectInfoRoundTripsAtItsOffsets) {
    SSL_VPN_CONNECT_INFO info{};
    info.dwExclusiveRouting = 1;
    info.dwLogLevelPlusOne = 4;
    info.dwConnOptionsFlagBits = 8;
    std::memcpy(info.szUsername, "alice", 6);
    info.ipAddrInfo.abIpv4[0] = 192;
    info.ipAddrInfo.abIpv6[15] = 1;
    SSL_VPN_PIPE_REQUEST request;
    BeginRequest(request, kSslvpnConnect);
    WriteConnectInfo(request, info);
    EXPECT_EQ(ReadRequestU32(request, 8), 1u);
    EXPECT_EQ(ReadRequestU32(request, 12), 4u);
    EXPECT_EQ(ReadRequestU32(request, 16), 8u);
    EXPECT_STREQ(reinterpret_cast<const char*>(request.bytes + 24), "alice");
    EXPECT_EQ(request.bytes[152], 192);
    EXPECT_EQ(request.bytes[152 + 31], 1);
    for (size_t i = 216; i < kSslvpnRequestSize; ++i) ASSERT_EQ(request.bytes[i], 0) << i;
    const SSL_VPN_CONNECT_INFO back = ReadConnectInfo(request);
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
}

// The status begins at reply byte 8, so a 20-byte reply fills only its first 12 bytes. The buffer
// is 0xAB throughout, so reading past the given length would show as a nonzero counter or message.
// A null reply of length 0 gives a zero status.
TEST(TunnelRecords, ShortReplyLeavesTheTailZero) {
    uint8_t reply[kSslvpnReplySize];
    std::memset(reply, 0xAB, sizeof reply);
    const _STATUS status = StatusFromReply(reply, 20);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&status)[11], 0xAB);  // reply byte 19
    EXPECT_EQ(status.bConnectionUp & 0xFF, 0xABu);
    EXPECT_EQ(status.dwTrafficCounter1, 0u);
    EXPECT_EQ(StatusMessage(status), "");
    EXPECT_EQ(StatusFromReply(nullptr, 0).Rcode, 0u);
}

// No zero byte exists anywhere in this reply, so only the field bounds of 128, 211 and 260 can
// stop the readers from running into the next field.
TEST(TunnelRecords, TextsWithoutTerminatorStopAtTheirField) {
    uint8_t reply[kSslvpnReplySize];
    std::memset(reply, 'n', sizeof reply);
    const _STATUS status = StatusFromReply(reply, sizeof reply);
    EXPECT_EQ(StatusAdapterName(status).size(), 128u);
    EXPECT_EQ(StatusMessage(status).size(), 211u);
    EXPECT_EQ(StatusConnectionName(status).size(), 260u);
}

// Scrambling and unscrambling are the same operation. Byte 127 must start as zero, as the
// terminator does, and is checked after the first pass too, because the scrambled field must keep
// it.
TEST(TunnelScrambler, TwiceIsTheIdentityAndByte127StaysZero) {
    std::mt19937 random(20261227);
    for (int round = 0; round < 500; ++round) {
        char field[kScrambledFieldSize];
        for (char& c : field) c = static_cast<char>(random());
        field[127] = 0;
        char copy[kScrambledFieldSize];
        std::memcpy(copy, field, sizeof copy);
        ScrambleField(field);
        EXPECT_EQ(field[127], 0);
        ScrambleField(field);
        ASSERT_EQ(std::memcmp(field, copy, sizeof copy), 0) << round;
    }
}

TEST(TunnelScrambler, StoredTextIsNotInTheClearAndComesBack) {
    char field[kScrambledFieldSize];
    StoreScrambled(field, "proxyuser:secret");
    EXPECT_EQ(memmem(field, sizeof field, "secret", 6), nullptr);
    char empty[kScrambledFieldSize] = {};
    // The text takes 16 bytes and its terminator one, so bytes 20 to 119 are pure tail; left as
    // zeros they would give away the text's length.
    EXPECT_NE(std::memcmp(field + 20, empty + 20, 100), 0);  // the empty tail is scrambled too
    char plain[kScrambledFieldSize];
    UnscrambleInto(field, plain);
    EXPECT_STREQ(plain, "proxyuser:secret");
    // A text of 200 characters is cut to 127, which leaves byte 127 for the terminator.
    StoreScrambled(field, std::string(200, 'u').c_str());
    UnscrambleInto(field, plain);
    EXPECT_EQ(std::strlen(plain), 127u);
}

}  // namespace
