// Tick counts, the performance counter, system and local time, all read from the one clock (clock.h).
//
// Reproduced: GetTickCount wraps at 2^32 ms as on Windows; GetTickCount64 does not; the performance
// counter runs at 10 MHz; FILETIME is 100-ns units since 1601-01-01 UTC; SYSTEMTIME conversions reject
// out-of-range fields with ERROR_INVALID_PARAMETER; GetLocalTime and the local-time helpers use the
// process's time zone (TZ, as the C library reads it).
// Left out: GetTimeZoneInformation and its registry data; the zone's offset and name come from the C
// library (LocalTimeOf, StandardZoneName).
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace standin {

// 100-ns units between 1601-01-01 and 1970-01-01.
inline constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

inline int64_t FileTimeToTicks(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}
inline FILETIME TicksToFileTime(int64_t ticks) {
    auto value = static_cast<uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

// A moment in local time, with the zone offset that applies at that moment.
struct LocalTime {
    SYSTEMTIME time;         // local calendar time, milliseconds included
    uint32_t fraction100ns;  // the 100-ns part of the second, 0..9999999
    int32_t offsetSeconds;   // local time minus UTC, e.g. +3600 for UTC+01:00 in winter
};

// The local time of a FILETIME (UTC) moment and the true zone offset at that moment (summer time
// included). False for a moment the C library cannot represent.
bool LocalTimeOf(int64_t fileTimeTicks, LocalTime& local);

// Re-reads the time-zone settings (TZ) as the C library's tzset does.
void ReloadTimeZone();

// The name of the zone's standard time ("CET", "UTC", ...), as the C library has it.
std::string StandardZoneName();

}  // namespace standin

extern "C" {
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetSystemTimeAsFileTime(LPFILETIME time);
void GetSystemTimePreciseAsFileTime(LPFILETIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetLocalTime(LPSYSTEMTIME time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);
}
