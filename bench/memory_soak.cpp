// Resident memory over the calls a tray makes for days: 10^6 log lines through the log bridge (trace file
// with rotation, suite logger) and 10^5 crypto-service exchanges (MsgPipe_SendRecv against the crypto
// service double over the real pipe). Each soak reports the resident set after a warm-up, half-way and at
// the end; nothing may grow per call, so the three stay flat (allocator noise of a few hundred KiB aside).
//
// Run in a Release build: bench_memory_soak (a root of its own is made under /tmp unless TESSOLINK_ROOT
// names one).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/root.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/peers/crypto_service/crypto_service_double.h"

namespace {

bool g_ownsRoot = false;

// Before the library's load hook reads the root.
__attribute__((constructor(101))) void UseOwnRoot() {
    if (std::getenv(standin::kRootVariable) != nullptr) return;
    setenv(standin::kRootVariable, "/tmp/tessolink-soak-XXXXXX", 1);
    g_ownsRoot = true;
}

__attribute__((destructor(101))) void RemoveOwnRoot() {
    std::error_code ignored;
    if (g_ownsRoot) std::filesystem::remove_all(standin::Root(), ignored);
}

double ResidentKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Runs `call` `total` times after `warmUp` calls, and reports the resident set at the three points. The
// warm-up is longer than the stand-ins' record windows, so they are full before the first measurement.
template <typename Call>
void Soak(benchmark::State& state, int64_t warmUp, int64_t total, Call call) {
    for (int64_t i = 0; i < warmUp; ++i) call(i);
    for (auto _ : state) {
        const double start = ResidentKiB();
        for (int64_t i = 0; i < total / 2; ++i) call(i);
        const double half = ResidentKiB();
        for (int64_t i = total / 2; i < total; ++i) call(i);
        const double end = ResidentKiB();
        state.counters["rss_start_KiB"] = start;
        state.counters["rss_half_KiB"] = half;
        state.counters["rss_end_KiB"] = end;
        state.counters["growth_KiB"] = end - start;
    }
    state.counters["calls"] = static_cast<double>(total);
}

void BM_SoakSslvpnLog(benchmark::State& state) {
    tessolink::trace::TraceLogOpen("C:\\trace\\", "soak.log", "tessolink", 0x1FF, 4);  // rotates at 4 MB
    standin::utilsdll::SetNewHandleSeverity(7);
    if (SslvpnLogInit() != 1) state.SkipWithError("the suite logger is not up");
    Soak(state, 10000, static_cast<int64_t>(state.range(0)), [](int64_t i) {
        SslvpnLog(static_cast<int>(i % 4), "soak line %d of the tray's log: %s", static_cast<int>(i), "status polled");
    });
    state.counters["suite_lines_kept"] = static_cast<double>(standin::utilsdll::LoggedLines().size());
    tessolink::trace::TraceLogClose();
}
BENCHMARK(BM_SoakSslvpnLog)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SoakMsgPipeSendRecv(benchmark::State& state) {
    peers::crypto_service::CryptoServiceDouble service;
    if (!service.Start()) {
        state.SkipWithError("the crypto-service double cannot serve its pipe");
        return;
    }
    int failures = 0;
    Soak(state, 10000, static_cast<int64_t>(state.range(0)), [&failures](int64_t) {
        constexpr DWORD kLength = 32;
        uint8_t bytes[kLength] = {};
        uint64_t length = sizeof bytes;
        const MSGPIPE_REQUEST request{CRYPTD_REQ_RANDOM_BYTES, kLength, 0, nullptr, 0};
        MSGPIPE_REPLY reply{0, 0, 0, bytes, &length};
        if (MsgPipe_SendRecv(kCryptdPipeName, &request, &reply, 5000) != 0 || length != kLength) ++failures;
    });
    state.counters["failures"] = failures;
    state.counters["calls_kept"] = static_cast<double>(standin::utilsdll::MessageCalls().size());
}
BENCHMARK(BM_SoakMsgPipeSendRecv)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
