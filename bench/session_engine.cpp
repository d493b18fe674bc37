/*
 * Times ScrubFreedMemory, and the construction and destruction of a CSslvpnBase. The scrub
 * benchmark also reads the resident set before and after its loop and reports the difference as a
 * counter.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/root.h"

namespace {

__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

// The process's resident set in KiB (VmRSS of /proc/self/status).
double ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The six characters of "VmRSS:" are skipped; strtod passes over the blanks and stops at
        // the unit, so "VmRSS:  5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
    }
    return 0;
}

void BM_ScrubFreedMemory(benchmark::State& state) {
    const double before = ResidentKiB();
    for (auto _ : state) benchmark::DoNotOptimize(ScrubFreedMemory());
    state.counters["rss_growth_KiB"] = ResidentKiB() - before;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048 * 16096);
}
BENCHMARK(BM_ScrubFreedMemory)->Unit(benchmark::kMillisecond);

void BM_EngineLifetime(benchmark::State& state) {
    for (auto _ : state) {
        CSslvpnBase engine;
        // Letting the address escape keeps the unused object from being optimised away.
        benchmark::DoNotOptimize(&engine);
    }
}
BENCHMARK(BM_EngineLifetime)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
