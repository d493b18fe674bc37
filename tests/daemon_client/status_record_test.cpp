// The record's name from the service's UTF-8 connection name: bounded on both sides, never half a
// character.
#include <gtest/gtest.h>

#include <cstring>

#include "common/tessolink/tunnel/tunnel_status_record.h"

namespace {

// Feeds connection names of chosen byte lengths through the record conversion and compares the
// resulting UTF-16 text, then tests the bounded copy by itself. The limits that matter are 254
// units of name in the record and whole surrogate pairs at the cut.
struct NameCase {
    const char* what;
    std::string utf8;  // written at 520, cut to the field
    std::u16string expected;
};

TEST(TunnelStatusRecordName, ConvertsWithinItsBoundsAndCutsAtACodePoint) {
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
    const NameCase cases[] = {
        {"short", "Office", u"Office"},
        {"254 fits", std::string(254, 'a'), std::u16string(254, u'a')},
        {"259 bytes", std::string(259, 'a'), std::u16string(254, u'a')},
        {"a pair that would end past 254", std::string(253, 'a') + smile, std::u16string(253, u'a')},
        {"a pair that ends at 254", std::string(252, 'a') + smile, std::u16string(252, u'a') + u"\U0001F600"},
        {"bad UTF-8", "a\xFF" "b", u"a\uFFFDb"},
        {"empty", "", u""},
    };
    for (const NameCase& c : cases) {
        _STATUS status{};
        // The field need not hold a terminator; for shorter names the zeroed status supplies it.
        std::memcpy(status.szConnectionName, c.utf8.data(), std::min(c.utf8.size(), sizeof status.szConnectionName));
        TunnelStatusRecord record;
        std::memset(&record, 0, sizeof record);
        tessolink::tunnel::FillTunnelStatusRecord(status, record);
        EXPECT_EQ(std::u16string(record.szName), c.expected) << c.what;
        // Even the longest names must leave the last two units zero.
        EXPECT_EQ(record.szName[254], 0) << c.what;
        EXPECT_EQ(record.szName[255], 0) << c.what;
    }
}

TEST(TunnelStatusRecordName, CopyStopsAtTheCapacity) {
    WCHAR out[4] = {u'x', u'x', u'x', u'x'};
    // The capacity counts the terminator, so 3 leaves room for two units.
    tessolink::tunnel::CopyCutAtCodePoint(u"abcdef", out, 3);
    EXPECT_EQ(std::u16string(out), u"ab");
    EXPECT_EQ(out[3], u'x') << "nothing beyond the capacity";
    // The pair would need units 1 and 2, but unit 2 is for the terminator, so both halves go.
    tessolink::tunnel::CopyCutAtCodePoint(u"a\U0001F600", out, 3);
    EXPECT_EQ(std::u16string(out), u"a") << "a lone high surrogate is not kept";
}

}  // namespace
