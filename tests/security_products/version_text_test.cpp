/*
 * Runs tables of strings, null and empty ones included, through the version parser, the comparison
 * and the range test. The parser turns text into a list of integers, and the expected results of
 * the other two follow from its rules: missing parts count as zero, and text after a part's
 * leading digits is ignored.
 */
#include "common/tessolink/hostcheck/version_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VersionText, ParseTrimsDotsAndReadsEachPartAsWtolDoes) {
    const struct {
        const char* text;
        std::vector<int> parts;
    } cases[] = {
        {"", {0}},
        {nullptr, {0}},
        {"1..2", {1, 2}},
        {".3.", {3}},
        {"2a.5", {2, 5}},
        {"10.0.19041.1", {10, 0, 19041, 1}},
        {" 7. +8.-1", {7, 8, -1}},
        {"99999999999.1", {2147483647, 1}},  // clamped as the MSVC run-time does
        {"...", {0}},
        {"\xC3\xA9.4", {0, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        std::vector<int> parts{42};
        EXPECT_EQ(ParseVersion(c.text, parts), 1);
        parts.erase(parts.begin());  // appends to what the list held
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(VersionText, CompareAndRangeEdgeCases) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } compares[] = {
        {"1.2", "1.2.0.0", 0}, {"1.10", "1.9", 1},  {"1", "1.0.1", -1},         {"", "0", 0},
        {"-1", "99", 1},       {"2.0", "10", -1},   {"1.0.0.1", "1", 1},         {"6.1.7601", "6.1.7600.99", 1},
        {nullptr, "0.0", 0},   {"5.0", "5.0", 0},   {"4294967295", "2147483647", 0},    {"3", "3.0.0.0.0.0.0.0.7", -1},
    };
    // Each pair is also compared in reverse, so the order must be symmetric. A part of -1 ranks
    // above 99, as it would if compared unsigned, while 4294967295 equals 2147483647 because
    // parsing clamps it.
    for (const auto& c : compares) {
        SCOPED_TRACE(std::string(c.a != nullptr ? c.a : "(null)") + " vs " + c.b);
        EXPECT_EQ(CompareVersions(c.a, c.b), c.result);
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.result);
    }

    const struct {
        const char* version;
        const char* range;
        int inRange;
    } ranges[] = {
        {"5.0", "4.0-6.0", 1}, {"6.0.1", "4.0-6.0", 0}, {"4.0", "4.0", 1},   {"3.9", "4.0-", 0},
        {"9", "-8", 0},        {"8", "-8", 1},          {"", "4.0-6.0", 0},  {nullptr, "", 0},
        {"0.0", "", 1},        {"0.1", "", 0},          {"4.0", "", 0},      {"0", nullptr, 1},
        {"6.0", "4.0-6.0", 1}, {"4.0", "4.0-6.0", 1},   {"5", "5.0-", 1},    {"4.9.0.0", "5.0-", 0},
        {"7", "1-2-9", 0},  // the upper bound is everything after the first "-"
    };
    // A range without "-" means that exact version, and an empty range means version 0. An empty
    // or null version is in no range here, even though it compares equal to 0. In "1-2-9" the
    // upper bound "2-9" reads as 2, so 7 is outside.
    for (const auto& c : ranges) {
        SCOPED_TRACE(std::string(c.version != nullptr ? c.version : "(null)") + " in " +
                     (c.range != nullptr ? c.range : "(null)"));
        EXPECT_EQ(IsVersionInRange(c.version, c.range), c.inRange);
    }
}

}  // namespace
