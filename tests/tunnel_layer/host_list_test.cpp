/*
 * Runs tables of hosts through the two levels of host matching. MatchHostPattern compares one host
 * with one pattern, given as a pointer range, and IsHostInList splits a list into entries that may
 * be names, wildcard patterns or IPv4 networks. Two further tests feed in extreme lengths, to
 * bound the matching time and to refuse oversized network entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/tessolink/tunnel/tunnel_layer.h"

namespace {

// The range ends before the terminator, so an empty pattern is passed as two equal pointers.
int Match(const char* host, const std::string& pattern) {
    return MatchHostPattern(host, pattern.data(), pattern.data() + pattern.size());
}

struct PatternCase {
    const char* host;
    const char* pattern;
    int matches;
};

class MatchHostPatternTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchHostPatternTable, Matches) {
    const auto& c = GetParam();
    EXPECT_EQ(Match(c.host, c.pattern), c.matches) << c.host << " ~ " << c.pattern;
}

// One star left over when the host ends still matches, two do not: "vpn" fits "vpn*" but not
// "vpn**". With "v**" the letters "pn" are still unread when the stars begin, so it matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchHostPatternTable,
    ::testing::Values(PatternCase{"vpn.example.com", "vpn.example.com", 1}, PatternCase{"VPN.Example.COM", "vpn.example.com", 1},
                      PatternCase{"vpn.example.com", "*.example.com", 1}, PatternCase{"vpn.example.com", "*", 1},
                      PatternCase{"vpn.example.com", ".example.com", 1},  // the leading dot: one label
                      PatternCase{"a.vpn.example.com", ".example.com", 0},
                      PatternCase{"example", ".example", 0},  // no dot in the host
                      PatternCase{"vpn.example.com", "vpn.*", 1}, PatternCase{"vpn", "vpn*", 1},
                      PatternCase{"vpn", "vpn**", 0},  // the host is used up before the two stars
                      PatternCase{"vpn", "v**", 1}, PatternCase{"vpn.example.com", "vpn.example", 0},
                      PatternCase{"vpn", "vpn.example", 0}, PatternCase{"vpn", "", 0}, PatternCase{"", "", 1},
                      PatternCase{"", "*", 1}, PatternCase{"", "**", 0}, PatternCase{"", ".", 0},
                      PatternCase{"10.1.2.3", "10.1.*", 1}));

TEST(MatchHostPattern, HostileStarsStayFast) {
    // The host has no 'b', so the match must fail. A matcher that tried the ways to share 4000
    // letters among 1000 stars would practically never finish.
    const std::string host(4000, 'a');
    const std::string pattern = std::string(1000, '*') + "b";
    EXPECT_EQ(Match(host.c_str(), pattern), 0);
}

struct ListCase {
    const char* host;
    const char* list;
    int matches;
};

class IsHostInListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(IsHostInListTable, Matches) {
    const auto& c = GetParam();
    // The list can be null in this table, and a null char pointer must not be streamed.
    EXPECT_EQ(IsHostInList(c.host, c.list), c.matches) << c.host << " in " << (c.list ? c.list : "(null)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsHostInListTable,
    ::testing::Values(ListCase{"10.1.2.3", "intranet.local, 10.0.0.0/8;;  192.168.0.0/16", 1},
                      ListCase{"10.1.2.3", "192.168.0.0/16 10.0.0.0/8", 1}, ListCase{"10.1.2.3", "10.1.2.3/32", 1},
                      ListCase{"10.1.2.4", "10.1.2.3/32", 0}, ListCase{"11.1.2.3", "10.0.0.0/8", 0},
                      ListCase{"10.1.2.3", "10.0.0.0/0", 0}, ListCase{"10.1.2.3", "0.0.0.0/0", 0},
                      ListCase{"10.1.2.3", "10.0.0.0/33", 0}, ListCase{"10.1.2.3", "10.0.0.0/x", 0},
                      ListCase{"10.1.2.3", "host/8", 0}, ListCase{"name", "10.0.0.0/8", 0},
                      ListCase{"a.example.com", "x.org,*.example.com", 1}, ListCase{"a.example.com", "x.org", 0},
                      ListCase{"", "x.org", 1}, ListCase{"", "", 1}, ListCase{"x.org", "", 0},
                      ListCase{"x.org", " ,; ", 0}, ListCase{nullptr, "x.org", 0}, ListCase{"x.org", nullptr, 0}));

TEST(IsHostInList, OverlongNetworkPartsNeverMatch) {
    // The address part is 68 characters long here. Below, the prefix has 71 digits but the value
    // 8, so both entries would match if only their values counted.
    const std::string padded = "10.0.0.0" + std::string(60, '0');  // still parses, but is too long
    EXPECT_EQ(IsHostInList("10.1.2.3", (padded + "/8").c_str()), 0);
    EXPECT_EQ(IsHostInList("10.1.2.3", ("10.0.0.0/" + std::string(70, '0') + "8").c_str()), 0);
}

}  // namespace
