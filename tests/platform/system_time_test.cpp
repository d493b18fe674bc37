// Calendar conversions and local time with its true zone offset.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/errors.h"
#include "platform/win32/system_time.h"

namespace {

struct CalendarCase {
    // Ticks of 100 ns since the start of 1601, so 0 is the first row's date.
    int64_t fileTime;
    SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
};

TEST(SystemTime, FileTimesAndCalendarTimesConvertBothWays) {
    // The third row is 2024-02-29 plus 1234 ms of 10000 ticks each, which must split into second 1
    // and millisecond 234. The fourth adds a day, 23 hours, 59 minutes and 59 seconds to the same
    // midnight, so it crosses from the leap day into 1 March.
    const CalendarCase cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000LL, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {133536384000000000LL + 10000LL * 1234, {2024, 2, 4, 29, 0, 0, 1, 234}},
        {133536384000000000LL + 864000000000LL + 36000000000LL * 23 + 10000000LL * 59 * 60 + 10000000LL * 59,
         {2024, 3, 5, 1, 23, 59, 59, 0}},
    };
    for (const CalendarCase& c : cases) {
        SCOPED_TRACE(c.fileTime);
        FILETIME fileTime = standin::TicksToFileTime(c.fileTime);
        SYSTEMTIME out{};
        ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &out));
        EXPECT_EQ(out.wYear, c.time.wYear);
        EXPECT_EQ(out.wMonth, c.time.wMonth);
        EXPECT_EQ(out.wDay, c.time.wDay);
        EXPECT_EQ(out.wDayOfWeek, c.time.wDayOfWeek);
        EXPECT_EQ(out.wHour, c.time.wHour);
        EXPECT_EQ(out.wMinute, c.time.wMinute);
        EXPECT_EQ(out.wSecond, c.time.wSecond);
        EXPECT_EQ(out.wMilliseconds, c.time.wMilliseconds);
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &back));
        EXPECT_EQ(standin::FileTimeToTicks(back), c.fileTime);
    }
}

TEST(SystemTime, OutOfRangeFieldsAreRefused) {
    // Each row breaks a single rule. The day of week stays 0 throughout because the conversion to
    // a file time ignores it.
    const SYSTEMTIME bad[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0},  // not a leap year
        {2024, 13, 0, 1, 0, 0, 0, 0},
        {1600, 12, 0, 31, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME& t : bad) {
        FILETIME out{};
        // Clearing the error first keeps the code left by the previous row from passing for this
        // one's.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&t, &out));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The top bit of the high half makes the 64-bit tick count negative when read as signed.
    FILETIME negative{0, 0x80000000u};
    SYSTEMTIME out{};
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &out));
}

TEST(LocalTime, TheOffsetIsTheTrueOneForTheMomentInWinterAndSummer) {
    // In a POSIX zone rule the sign is reversed, so CET-1 is one hour ahead of UTC. Summer time
    // runs from the last Sunday of March to the last Sunday of October. The changed variable takes
    // effect through the reload that follows.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    standin::ReloadTimeZone();
    EXPECT_EQ(standin::StandardZoneName(), "CET");

    // 2024-01-02 02:04:05.0000006 UTC is 03:04:05 in winter (UTC+01:00).
    FILETIME winterUtc{};
    SYSTEMTIME winter{2024, 1, 2, 2, 2, 4, 5, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&winter, &winterUtc));
    standin::LocalTime local{};
    // The 6 extra ticks are below a millisecond, which SYSTEMTIME can't hold, so they come back in
    // fraction100ns.
    ASSERT_TRUE(standin::LocalTimeOf(standin::FileTimeToTicks(winterUtc) + 6, local));
    EXPECT_EQ(local.offsetSeconds, 3600);
    EXPECT_EQ(local.time.wHour, 3);
    EXPECT_EQ(local.time.wMinute, 4);
    EXPECT_EQ(local.fraction100ns, 6u);

    SYSTEMTIME summer{2024, 7, 1, 1, 12, 0, 0, 0};
    FILETIME summerUtc{};
    ASSERT_TRUE(SystemTimeToFileTime(&summer, &summerUtc));
    ASSERT_TRUE(standin::LocalTimeOf(standin::FileTimeToTicks(summerUtc), local));
    EXPECT_EQ(local.offsetSeconds, 7200);
    // 12:00 UTC plus 7200 s is 14:00.
    EXPECT_EQ(local.time.wHour, 14);

    setenv("TZ", "UTC0", 1);
    standin::ReloadTimeZone();
    ASSERT_TRUE(standin::LocalTimeOf(standin::FileTimeToTicks(summerUtc), local));
    EXPECT_EQ(local.offsetSeconds, 0);
}

}  // namespace
