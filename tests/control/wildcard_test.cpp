/*
 * Pins down the pattern language of TunnelMatchWildcard through a table of text and pattern pairs,
 * plus separate tests for null arguments and for long runs of stars. The pattern has to cover the
 * whole text, letters compare without case, and a backslash makes the next character literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/tunnel/process_helpers.h"

namespace {

// The expected result is an int because the matcher answers 1 or 0. Backslashes are doubled by
// C++, so "a\\*c" is the pattern a\*c.
struct WildcardCase {
    const char* text;
    const char* pattern;
    int matches;
};

class TunnelMatchWildcardTable : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(TunnelMatchWildcardTable, Matches) {
    const auto& c = GetParam();
    EXPECT_EQ(TunnelMatchWildcard(c.text, c.pattern), c.matches) << '"' << c.text << "\" ~ \"" << c.pattern << '"';
}

// In "m*iss*ppi" the first star takes nothing and the second takes "issi". For "*sip*" the first
// star has to run past earlier s characters and take "missis". Each ? uses up exactly one
// character, so "*?*?*" accepts "ab" but not "a".
INSTANTIATE_TEST_SUITE_P(Cases, TunnelMatchWildcardTable,
                         ::testing::Values(WildcardCase{"abc", "A*", 1}, WildcardCase{"abc", "a?c", 1},
                                           WildcardCase{"abc", "a\\*c", 0}, WildcardCase{"a*c", "a\\*c", 1},
                                           WildcardCase{"", "", 1}, WildcardCase{"", "*", 1},
                                           WildcardCase{"", "***", 1}, WildcardCase{"", "?", 0},
                                           WildcardCase{"", "a", 0}, WildcardCase{"", "*a", 0},
                                           WildcardCase{"abc", "abc\\", 1},  // a final backslash is skipped
                                           WildcardCase{"a?c", "a\\?c", 1}, WildcardCase{"abc", "a\\?c", 0},
                                           WildcardCase{"A*C", "a\\*c", 1},  // escaped characters fold too
                                           WildcardCase{"a\\c", "a\\\\c", 1},
                                           WildcardCase{"kesvatray.exe", "KESVA*.EXE", 1},
                                           WildcardCase{"kesvatray.exe", "*.ex", 0},
                                           WildcardCase{"mississippi", "*sip*", 1},
                                           WildcardCase{"mississippi", "m*iss*ppi", 1},
                                           WildcardCase{"mississippi", "m*iss*ppix", 0},
                                           WildcardCase{"abc", "", 0}, WildcardCase{"abc", "abcd", 0},
                                           WildcardCase{"abcd", "abc", 0}, WildcardCase{"ab", "*?*?*", 1},
                                           WildcardCase{"a", "*?*?*", 0}));

TEST(TunnelMatchWildcard, NullArgumentsDoNotMatch) {
    EXPECT_EQ(TunnelMatchWildcard(nullptr, "*"), 0);
    EXPECT_EQ(TunnelMatchWildcard("a", nullptr), 0);
}

// The text has no b, so every way of sharing it among the stars fails at the last step. A matcher
// that retried each star separately would effectively never finish.
TEST(TunnelMatchWildcard, ManyStarsStayFast) {
    const std::string text(20000, 'a');
    const std::string pattern = std::string(2000, '*') + std::string(30, 'a') + "b";
    EXPECT_EQ(TunnelMatchWildcard(text.c_str(), pattern.c_str()), 0);
}

}  // namespace
