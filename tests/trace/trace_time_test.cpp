// The time field shows the local time with the zone offset that holds at that moment.
#include "common/tessolink/runtime/trace_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace tessolink::trace;

// FILETIME counts steps of 100 ns from 1601-01-01 UTC; this is 1970-01-01 in that count.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

int64_t FileTimeOf(int64_t unixSeconds, int64_t fraction100ns) {
    // One second is 10000000 steps, so a fraction of 6 shows as ".0000006".
    return kUnixEpochAsFileTime + unixSeconds * 10000000 + fraction100ns;
}

std::string TimeFieldIn(const char* zone, int64_t unixSeconds, int64_t fraction100ns) {
    setenv("TZ", zone, 1);
    // The reload makes the trace code take up the new TZ value; without it a case could run with
    // the zone of the one before.
    ReloadTimeZoneNow();
    TraceTime time{};
    EXPECT_TRUE(TraceTimeOf(FileTimeOf(unixSeconds, fraction100ns), time));
    char out[64];
    // ComposeTimeField returns the length it wrote, so the string does not depend on a terminator
    // in the buffer.
    return std::string(out, ComposeTimeField(time, out));
}

TEST(TraceTime, OffsetIsTheOneInForceAtTheMoment) {
    // POSIX zone strings count the offset westwards, so "CET-1" is one hour ahead of UTC and
    // "EST5" five hours behind. The M parts give the month, week and weekday of each change.
    const char* cet = "CET-1CEST,M3.5.0,M10.5.0/3";
    const char* eastern = "EST5EDT,M3.2.0,M11.1.0";
    const struct {
        const char* zone;
        int64_t unixSeconds;
        std::string want;
    } cases[] = {
        // 2024-01-02 02:04:05 UTC: winter in Central Europe is one hour ahead, not two.
        {cet, 1704161045, "[2024-01-02 03:04:05.0000006 UTC+01:00] "},
        // 2024-07-02 01:04:05 UTC: summer, two hours ahead.
        {cet, 1719882245, "[2024-07-02 03:04:05.0000006 UTC+02:00] "},
        {eastern, 1704161045, "[2024-01-01 21:04:05.0000006 UTC-05:00] "},
        {eastern, 1719882245, "[2024-07-01 21:04:05.0000006 UTC-04:00] "},
        {"UTC0", 1704161045, "[2024-01-02 02:04:05.0000006 UTC+00:00] "},
        {"<+0545>-5:45", 1704161045, "[2024-01-02 07:49:05.0000006 UTC+05:45] "},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeFieldIn(c.zone, c.unixSeconds, 6), c.want) << c.zone;
}

TEST(TraceTime, CurrentTimeFollowsAZoneReload) {
    setenv("TZ", "UTC0", 1);
    ReloadTimeZoneNow();
    TraceTime before{};
    CurrentTraceTime(before);
    setenv("TZ", "<+14>-14", 1);
    ReloadTimeZoneNow();
    TraceTime after{};
    CurrentTraceTime(after);
    EXPECT_EQ(before.offsetSeconds, 0);
    // "<+14>-14" is 14 hours ahead of UTC, 50400 seconds.
    EXPECT_EQ(after.offsetSeconds, 14 * 3600);
}

}  // namespace
