#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/system_utils.h"

namespace {

struct Case {
    const char* text;
    const char* pattern;
    int expected;
};

TEST(MatchWildcard, Table) {
    const Case cases[] = {
        {"Notepad.exe", "note*.EXE", 1},
        {"note.exe", "note?.exe", 0},
        {"notes.exe", "note?.exe", 1},
        {"a*b", "a\\*b", 1},
        {"axb", "a\\*b", 0},
        {"", "**", 1},
        {"", "", 1},
        {"a", "", 0},
        {"", "?", 0},
        {"abc", "*", 1},
        {"abc", "a*c*", 1},
        {"abc", "*b", 0},
        {"abcbc", "*bc", 1},
        {"mississippi", "m*iss*ppi", 1},
        {"mississippi", "m*iss*pp", 0},
        {"a\\b", "a\\\\b", 1},    // an escaped backslash is an ordinary one
        {"ab", "ab\\", 0},         // a single trailing backslash matches no text
        {"ab\\", "ab\\", 0},
        {"", "\\", 0},
        {"ab", "*\\", 0},
        {"a?", "a\\?", 1},
        {"ab", "a\\?", 0},
        {"\xC3\x84pfel.exe", "\xC3\x84*.EXE", 1},  // bytes above 0x7F compare as they are
        {"\xC3\xA4pfel.exe", "\xC3\x84*.exe", 0},  // no folding outside ASCII
        {"SVCHOST.EXE", "svchost.exe", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.expected) << '"' << c.text << "\" ~ \"" << c.pattern << '"';
    }
    EXPECT_EQ(MatchWildcard(nullptr, "*"), 0);
    EXPECT_EQ(MatchWildcard("a", nullptr), 0);
}

// The pattern class that makes trying every split of every star exponential finishes at once.
TEST(MatchWildcard, ManyStarsAgainstALongNameFinish) {
    const std::string text(260, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "*a";
    EXPECT_EQ(MatchWildcard(text.c_str(), (pattern + "b").c_str()), 0);
    EXPECT_EQ(MatchWildcard(text.c_str(), (pattern + "*").c_str()), 1);
}

TEST(Base64Decode, Table) {
    struct Base64Case {
        const char* in;
        std::string out;
    };
    const Base64Case cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE", "Ma"},            // a final group of three gives two bytes
        {"TQ", "M"},              // of two, one
        {"TWFuT", "Man"},         // a single left-over character gives nothing
        {"TWE=", "Ma"},           // "=" ends the text like any character outside the alphabet
        {"TW Fu", "M"},           // so does a blank
        {"PEhvc3RDaGVjaz4=", "<HostCheck>"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const Base64Case& c : cases) {
        unsigned char out[64];
        std::memset(out, 0xEE, sizeof out);
        ASSERT_LE(Base64DecodedRoom(c.in) + 1, sizeof out);
        const int n = Base64DecodeString(out, c.in);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.out) << c.in;
        EXPECT_EQ(out[n], 0) << c.in;
        EXPECT_EQ(Base64Decode(out, c.in), n) << c.in;
    }
    EXPECT_EQ(Base64DecodedRoom("TWFuT"), 6u);
    unsigned char out[4] = {};
    EXPECT_EQ(Base64Decode(out, nullptr), 0);
    EXPECT_EQ(Base64Decode(nullptr, "TWFu"), 0);
}

}  // namespace
