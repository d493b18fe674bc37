/*
 * Converts between clock readings, FILETIME, calendar fields and local time. Wall-clock values
 * pass through a signed 64-bit count of 100-ns ticks since 1601, which the tick and performance
 * counters bypass by counting from boot. UTC calendar fields come from whole-day arithmetic here,
 * local ones from the C library's localtime_r. The internal calendar helpers do not check their
 * input, so the exported conversions test ranges before calling them.
 */
#include "platform/win32/system_time.h"

#include <time.h>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"

namespace standin {
namespace {

// 86400 seconds of 10,000,000 ticks each.
constexpr int64_t kTicksPerDay = 864000000000LL;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // comes last, where it shifts no other month.
    year -= month <= 2;
    // Division truncates toward zero, so 399 is taken off negative years to round down: year -1
    // falls in era -1, not 0.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, era 4, day of era
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this
    // gives 145999 / 365 = 399; undivided by such corrections it would be 400, outside the era.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula: day of year 306 gives 10, which the next lines turn into day 1 of
    // January.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
unsigned DaysInMonth(unsigned year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Rounds down where plain division rounds toward zero, so the remainder is not negative for a
// positive divisor.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Needs ticks of zero or more, since a negative remainder would spoil the time fields. The largest
// 64-bit value falls in the year 30828, so the year fits a WORD.
void FillSystemTime(int64_t ticks, SYSTEMTIME& out) {
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days + DaysFromCivil(1601, 1, 1), year, month, day);
    out.wYear = static_cast<WORD>(year);
    out.wMonth = static_cast<WORD>(month);
    out.wDay = static_cast<WORD>(day);
    out.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    out.wHour = static_cast<WORD>(rest / (3600 * clock::kTicksPerSecond));
    out.wMinute = static_cast<WORD>(rest / (60 * clock::kTicksPerSecond) % 60);
    out.wSecond = static_cast<WORD>(rest / clock::kTicksPerSecond % 60);
    out.wMilliseconds = static_cast<WORD>(rest % clock::kTicksPerSecond / clock::kTicksPerMs);
}

// The offset in force now, or 0, meaning UTC, when the local time cannot be had.
int32_t CurrentOffsetSeconds() {
    LocalTime local{};
    return LocalTimeOf(clock::SystemTimeTicks(), local) ? local.offsetSeconds : 0;
}

}  // namespace

bool LocalTimeOf(int64_t fileTimeTicks, LocalTime& local) {
    int64_t sinceUnix = fileTimeTicks - kUnixEpochAsFileTime;
    // Half a second before 1970 is -5000000 ticks, which becomes second -1 with a fraction of
    // 5000000.
    int64_t seconds = FloorDivide(sinceUnix, clock::kTicksPerSecond);
    auto fraction = static_cast<uint32_t>(sinceUnix - seconds * clock::kTicksPerSecond);
    time_t whole = static_cast<time_t>(seconds);
    tm parts{};
    // Accepts the same years as SystemTimeToFileTime. The result is written only after this test,
    // so a failure leaves it untouched.
    if (localtime_r(&whole, &parts) == nullptr || parts.tm_year + 1900 < 1601 || parts.tm_year + 1900 > 30827) return false;
    local.time.wYear = static_cast<WORD>(parts.tm_year + 1900);
    local.time.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    local.time.wDay = static_cast<WORD>(parts.tm_mday);
    local.time.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    local.time.wHour = static_cast<WORD>(parts.tm_hour);
    local.time.wMinute = static_cast<WORD>(parts.tm_min);
    // The C library may report second 60 for a leap second, which SYSTEMTIME conversion would
    // reject.
    local.time.wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    local.time.wMilliseconds = static_cast<WORD>(fraction / clock::kTicksPerMs);
    local.fraction100ns = fraction;
    local.offsetSeconds = static_cast<int32_t>(parts.tm_gmtoff);
    return true;
}

// localtime_r is not required to look at TZ again, so a changed zone needs this call to reach
// LocalTimeOf reliably.
void ReloadTimeZone() { tzset(); }

std::string StandardZoneName() {
    tzset();
    // Entry 0 is the standard-time name, entry 1 the summer one. The text is copied because a
    // later tzset may replace it.
    return tzname[0] != nullptr ? std::string(tzname[0]) : std::string();
}

}  // namespace standin

// Keeps the low 32 bits, so it starts again from 0 after about 49.7 days; unsigned differences
// stay right across one wrap.
extern "C" DWORD GetTickCount() { return static_cast<DWORD>(standin::clock::MillisecondsSinceBoot()); }

extern "C" ULONGLONG GetTickCount64() { return standin::clock::MillisecondsSinceBoot(); }

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    count->QuadPart = standin::clock::TicksSinceBoot();
    return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // Must stay the unit of TicksSinceBoot, as callers divide counter differences by it.
    frequency->QuadPart = standin::clock::kTicksPerSecond;
    return TRUE;
}

extern "C" void GetSystemTimeAsFileTime(LPFILETIME time) {
    if (time != nullptr) *time = standin::TicksToFileTime(standin::clock::SystemTimeTicks());
}

// Reads the same clock as GetSystemTimeAsFileTime, so the two have equal resolution.
extern "C" void GetSystemTimePreciseAsFileTime(LPFILETIME time) {
    if (time != nullptr) *time = standin::TicksToFileTime(standin::clock::SystemTimeTicks());
}

extern "C" void GetSystemTime(LPSYSTEMTIME time) {
    if (time != nullptr) standin::FillSystemTime(standin::clock::SystemTimeTicks(), *time);
}

extern "C" void GetLocalTime(LPSYSTEMTIME time) {
    if (time == nullptr) return;
    standin::LocalTime local{};
    if (standin::LocalTimeOf(standin::clock::SystemTimeTicks(), local)) {
        *time = local.time;
    } else {
        // Falls back to UTC fields, so the caller's structure is filled either way.
        standin::FillSystemTime(standin::clock::SystemTimeTicks(), *time);
    }
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    // A FILETIME with its top bit set turns negative as signed ticks, which FillSystemTime cannot
    // split.
    if (fileTime == nullptr || systemTime == nullptr || standin::FileTimeToTicks(*fileTime) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    standin::FillSystemTime(standin::FileTimeToTicks(*fileTime), *systemTime);
    return TRUE;
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    if (systemTime == nullptr || fileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& t = *systemTime;
    // The month is tested before DaysInMonth uses it as an index, so this order matters. The day
    // of the week is not looked at.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > standin::DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // For 1970-01-01 this is 0 - (-134774) = 134774 days, which times kTicksPerDay gives
    // kUnixEpochAsFileTime.
    int64_t days = standin::DaysFromCivil(t.wYear, t.wMonth, t.wDay) - standin::DaysFromCivil(1601, 1, 1);
    int64_t ticks = days * standin::kTicksPerDay +
                    ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * standin::clock::kTicksPerSecond +
                    t.wMilliseconds * standin::clock::kTicksPerMs;
    *fileTime = standin::TicksToFileTime(ticks);
    return TRUE;
}

// As on Windows, the zone's current offset applies, whatever the moment converted.
extern "C" BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    if (fileTime == nullptr || localFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An offset of +3600 adds 36,000,000,000 ticks. For a moment in the other half of the year the
    // result can differ from LocalTimeOf.
    int64_t ticks = standin::FileTimeToTicks(*fileTime) +
                    static_cast<int64_t>(standin::CurrentOffsetSeconds()) * standin::clock::kTicksPerSecond;
    *localFileTime = standin::TicksToFileTime(ticks);
    return TRUE;
}

// Compares unsigned, so values with the top bit set sort last, not first. Both pointers must be
// valid.
extern "C" LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    uint64_t a = static_cast<uint64_t>(standin::FileTimeToTicks(*first));
    uint64_t b = static_cast<uint64_t>(standin::FileTimeToTicks(*second));
    return a < b ? -1 : (a > b ? 1 : 0);
}
