/*
 * Checks the parser that turns host text with an optional port into IPv4 or IPv6 socket addresses,
 * along with the formatter and the small IPv6 helpers. A table runs ParseHostAddress over many
 * spellings and compares the result code, the family flags and the port. Separate tests cover null
 * arguments, the address bytes and the length limit. The formatter is then fed with a parsed
 * address, so it depends on the parser having filled both halves.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "common/tessolink/runtime/net_address.h"

namespace {

struct ParseCase {
    const char* text;
    // Applies when the text names no port. A default of 0 becomes 80, and one of 70000 is refused
    // with -3 like a bad port in the text.
    unsigned defaultPort;
    // With 1 an IPv6 address is required, so the last row, a plain IPv4 literal, ends in -10.
    int ipv6;
    // In this table 0 is success, -3 a port that cannot be read or lies outside 1 to 65535, and
    // -10 a host that yields no address.
    int result;
    bool hasIPv4;
    bool hasIPv6;
    unsigned port;
};

class ParseHostAddressTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHostAddressTable, GivesTheFamilyAndPort) {
    const ParseCase& c = GetParam();
    HostAddress address;
    // The struct is filled with a pattern first, so a flag that the parser leaves unwritten is
    // neither 0 nor 1.
    std::memset(&address, 0x5A, sizeof address);
    ASSERT_EQ(ParseHostAddress(&address, c.text, c.defaultPort, c.ipv6), c.result) << c.text;
    EXPECT_EQ(address.hasIPv4 == 1, c.hasIPv4) << c.text;
    EXPECT_EQ(address.hasIPv6 == 1, c.hasIPv6) << c.text;
    if (c.hasIPv4) {
        EXPECT_EQ(address.ipv4.sin_family, AF_INET);
        EXPECT_EQ(ntohs(address.ipv4.sin_port), c.port) << c.text;
    }
    if (c.hasIPv6) {
        EXPECT_EQ(address.ipv6.sin6_family, AF_INET6);
        EXPECT_EQ(ntohs(address.ipv6.sin6_port), c.port) << c.text;
    }
    // The comparisons with 1 above would also accept leftover filler as "not present". Here the
    // flags must be exactly 0, so a failed parse has to clear them.
    if (c.result != 0) {
        EXPECT_EQ(address.hasIPv4, 0u);
        EXPECT_EQ(address.hasIPv6, 0u);
    }
}

// The port is judged before the host: "[]:" fails on its empty port with -3, while "[]" without a
// port gets as far as the host and gives -10. In "+8443x" the sign is accepted and reading stops
// at the x, which leaves 8443.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseHostAddressTable,
    ::testing::Values(ParseCase{"127.0.0.1:10443", 443, 0, 0, true, false, 10443},
                      ParseCase{"localhost:10443", 443, 0, 0, true, false, 10443},
                      ParseCase{"127.0.0.1", 443, 0, 0, true, false, 443},
                      ParseCase{"127.0.0.1", 0, 0, 0, true, false, 80},
                      ParseCase{"127.1", 443, 0, 0, true, false, 443},
                      ParseCase{"[::1]:8443", 443, 0, 0, false, true, 8443},
                      ParseCase{"[::1]", 443, 0, 0, false, true, 443},
                      ParseCase{"127.0.0.1:+8443x", 443, 0, 0, true, false, 8443},
                      ParseCase{"host:0", 443, 0, -3, false, false, 0},
                      ParseCase{"host:70000", 443, 0, -3, false, false, 0},
                      ParseCase{"host:-1", 443, 0, -3, false, false, 0},
                      ParseCase{"host:99999999999999999999", 443, 0, -3, false, false, 0},
                      ParseCase{"host", 70000, 0, -3, false, false, 0},
                      ParseCase{"::1", 443, 0, -3, false, false, 0},  // a bare literal: the first ":" is the port
                      ParseCase{"[]", 443, 0, -10, false, false, 0},
                      ParseCase{"[]:", 443, 0, -3, false, false, 0},
                      ParseCase{"no-such-host.invalid", 443, 0, -10, false, false, 0},
                      ParseCase{"127.0.0.1", 443, 1, -10, false, false, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& param) {
        std::string name = std::to_string(param.index) + "_";
        for (const char* p = param.param.text; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(ParseHostAddress, NullArgumentsGiveMinusOne) {
    HostAddress address;
    EXPECT_EQ(ParseHostAddress(nullptr, "127.0.0.1", 443, 0), -1);
    EXPECT_EQ(ParseHostAddress(&address, nullptr, 443, 0), -1);
}

TEST(ParseHostAddress, ReadsTheLiteralAddresses) {
    HostAddress address;
    ASSERT_EQ(ParseHostAddress(&address, "127.1:1", 0, 0), 0);
    EXPECT_EQ(ntohl(address.ipv4.sin_addr.s_addr), 0x7F000001u);
    ASSERT_EQ(ParseHostAddress(&address, "[::1]:1", 0, 0), 0);
    EXPECT_EQ(IsIpv6Loopback(address.ipv6.sin6_addr.s6_addr), 1);
}

TEST(ParseHostAddress, CutsTheTextAtItsLimit) {
    // The port lies beyond the 262 characters that are read, so the default port applies.
    const std::string text = "127.0.0.1" + std::string(kHostAddressTextMax - 9, ' ') + ":1234";
    HostAddress address;
    ASSERT_EQ(ParseHostAddress(&address, text.c_str(), 443, 0), 0);
    EXPECT_EQ(ntohs(address.ipv4.sin_port), 443);
    // This text is exactly as long as the limit: 10 characters, 248 zeros and 4 digits make 262.
    // The port is read whole, and in decimal despite its leading zeros.
    const std::string within = "127.0.0.1:" + std::string(kHostAddressTextMax - 14, '0') + "1234";
    ASSERT_EQ(ParseHostAddress(&address, within.c_str(), 443, 0), 0);
    EXPECT_EQ(ntohs(address.ipv4.sin_port), 1234);
}

TEST(Ipv6Helpers, TextAndPredicates) {
    uint8_t loopback[16] = {};
    loopback[15] = 1;
    // Eight groups of four digits, seven colons and the terminator need exactly 40 characters.
    char text[40];
    EXPECT_STREQ(Ipv6ToText(loopback, text), "0000:0000:0000:0000:0000:0000:0000:0001");
    uint8_t zero[16] = {};
    uint8_t linkLocal[16] = {0xFE, 0x80};
    EXPECT_EQ(IsIpv6Unspecified(zero), 1);
    EXPECT_EQ(IsIpv6Unspecified(loopback), 0);
    EXPECT_EQ(IsIpv6Loopback(loopback), 1);
    EXPECT_EQ(IsIpv6Loopback(zero), 0);
    EXPECT_EQ(IsIpv6LinkLocal(linkLocal), 1);
    EXPECT_EQ(IsIpv6LinkLocal(loopback), 0);
    EXPECT_EQ(Ipv6Equal(loopback, loopback), 1);
    EXPECT_EQ(Ipv6Equal(loopback, zero), 0);
}

TEST(Ipv6Helpers, ResolveAndLiteralTests) {
    uint8_t address[16];
    EXPECT_EQ(ResolveIpv6Address("::1", address), 0);
    EXPECT_EQ(IsIpv6Loopback(address), 1);
    EXPECT_EQ(ResolveIpv6Address("no-such-host.invalid", address), -1);
    // The buffer still held ::1 from the call before, so this shows that a failed lookup clears
    // it.
    EXPECT_EQ(IsIpv6Unspecified(address), 1);
    EXPECT_EQ(IsIpAddressText("10.0.0.1"), 1);
    EXPECT_EQ(IsIpAddressText("fe80::1"), 1);
    EXPECT_EQ(IsIpAddressText("gateway"), 0);
    EXPECT_EQ(IsIpAddressText(nullptr), 0);
}

TEST(FormatHostAddress, WritesBothAddressesAndPorts) {
    HostAddress address;
    ASSERT_EQ(ParseHostAddress(&address, "10.1.2.3:8443", 0, 0), 0);
    char out[96];
    // The IPv6 half was not in the text, yet it prints as zeros with port 0. The struct was not
    // initialised here, so the parser must clear the half it does not use.
    EXPECT_STREQ(FormatHostAddress(&address, out), "10.1.2.3:8443/[0000:0000:0000:0000:0000:0000:0000:0000]:0");
    EXPECT_STREQ(FormatHostAddress(nullptr, out), "");
}

}  // namespace
