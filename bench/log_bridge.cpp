#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/suite/utilsdll/test_control.h"

namespace {

// What a direct trace writer pays for a level that is off: one load and one bit test.
void BM_DisabledLevelBitTest(benchmark::State& state) {
    tessolink::trace::TraceFlags.store(0x100 | 0x8);  // errors only
    const SslvpnLogLevelInfo* debug = SslvpnLogLevelInfoOf(kSslvpnLogDebug);
    int value = 0;
    for (auto _ : state) {
        if (tessolink::trace::TraceFlags.load(std::memory_order_relaxed) & debug->traceBit) {
            tessolink::trace::TraceWrite(nullptr, 0, 1, debug->traceText, "value %d", value);
        }
        benchmark::DoNotOptimize(++value);
    }
}
BENCHMARK(BM_DisabledLevelBitTest);

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = SslvpnLogFormat(format, args);
    va_end(args);
    return text;
}

// The counting pass and the exact-size pass over a long argument.
void BM_TwoPassFormat(benchmark::State& state) {
    const std::string argument(static_cast<size_t>(state.range(0)), 'm');
    for (auto _ : state) benchmark::DoNotOptimize(Format("message %s end %d", argument.c_str(), 42));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TwoPassFormat)->Arg(64)->Arg(1024)->Arg(16384)->Arg(262144);

// A whole log call whose level every sink drops: the trace bit is off and the suite severity too low.
void BM_LogCallDroppedEverywhere(benchmark::State& state) {
    tessolink::trace::TraceFlags.store(0x100 | 0x8);
    standin::utilsdll::SetNewHandleSeverity(3);
    SslvpnLogInit();
    for (auto _ : state) SslvpnLog(kSslvpnLogDebug, "dropped %d %s", 7, "text");
}
BENCHMARK(BM_LogCallDroppedEverywhere);

}  // namespace

BENCHMARK_MAIN();
