#include "common/tessolink/runtime/trace_time.h"

#include <atomic>
#include <mutex>

#include "platform/win32/system_time.h"

namespace tessolink::trace {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;

// The C library's zone data is replaced by a reload while conversions read it. The C library guards it
// with a lock of its own that race checkers cannot see; this one makes the order plain.
std::mutex& ZoneLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Bumped at every zone reload, so that the per-thread cache of the last second is thrown away.
std::atomic<uint64_t> g_zoneGeneration{1};
std::atomic<uint64_t> g_lastReloadPeriod{~uint64_t{0}};

// Most lines of a thread fall into the second of its previous line: its local time is kept.
struct SecondCache {
    uint64_t generation = 0;
    int64_t second = -1;
    TraceTime time{};
};

}  // namespace

bool TraceTimeOf(int64_t fileTimeTicks, TraceTime& time) {
    standin::LocalTime local{};
    {
        std::lock_guard<std::mutex> guard(ZoneLock());
        if (!standin::LocalTimeOf(fileTimeTicks, local)) return false;
    }
    time.year = local.time.wYear;
    time.month = local.time.wMonth;
    time.day = local.time.wDay;
    time.hour = local.time.wHour;
    time.minute = local.time.wMinute;
    time.second = local.time.wSecond;
    time.fraction100ns = local.fraction100ns;
    time.offsetSeconds = local.offsetSeconds;
    return true;
}

void CurrentTraceTime(TraceTime& time) {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks = standin::FileTimeToTicks(now);
    const int64_t second = ticks / kTicksPerSecond;
    const uint64_t generation = g_zoneGeneration.load(std::memory_order_acquire);

    thread_local SecondCache cache;
    if (cache.second != second || cache.generation != generation) {
        if (!TraceTimeOf(second * kTicksPerSecond, cache.time))
            cache.time = TraceTime{1601, 1, 1, 0, 0, 0, 0, 0};
        cache.second = second;
        cache.generation = generation;
    }
    time = cache.time;
    time.fraction100ns = static_cast<uint32_t>(ticks % kTicksPerSecond);
}

void ReloadTimeZoneIfDue(uint64_t tickCountMs) {
    const uint64_t period = tickCountMs / 10000;
    uint64_t last = g_lastReloadPeriod.load(std::memory_order_relaxed);
    if (last == period) return;
    if (!g_lastReloadPeriod.compare_exchange_strong(last, period)) return;  // another thread does it
    ReloadTimeZoneNow();
}

void ReloadTimeZoneNow() {
    {
        std::lock_guard<std::mutex> guard(ZoneLock());
        standin::ReloadTimeZone();
    }
    g_zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::string StandardZoneNameNow() {
    std::lock_guard<std::mutex> guard(ZoneLock());
    return standin::StandardZoneName();
}

}  // namespace tessolink::trace
