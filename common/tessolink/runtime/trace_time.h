// The time stamp of trace lines: the local time of the moment and the true zone offset at that moment
// (summer time included), read from the one clock of the process.
#pragma once

#include <cstdint>
#include <string>

#include "common/tessolink/runtime/trace_line.h"

namespace tessolink::trace {

// The local time of a FILETIME (UTC) moment. False for a moment the C library cannot represent.
bool TraceTimeOf(int64_t fileTimeTicks, TraceTime& time);

// The local time of now, from the precise system time.
void CurrentTraceTime(TraceTime& time);

// Re-reads the time-zone settings when the tick count (milliseconds since the system started) divided
// by 10000 has changed since the last time, so at most once every 10 seconds.
void ReloadTimeZoneIfDue(uint64_t tickCountMs);

// Re-reads the time-zone settings now.
void ReloadTimeZoneNow();

// The name of the zone's standard time ("CET", "UTC", ...).
std::string StandardZoneNameNow();

}  // namespace tessolink::trace
