// Lines per second through TraceWrite, with 1 and 8 threads on the one trace lock, against spdlog's
// synchronous (locking) file logger writing the same lines with the same prefix fields; and one message
// through the trace engine against snprintf.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/tessolink/runtime/trace_format.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"

namespace {

using namespace tessolink::trace;

// A root of its own, and the library's load hook kept away: the benchmark opens the trace itself.
__attribute__((constructor(101))) void PrepareEnvironment() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kNoLoadHookVariable, "1", 1);
}

__attribute__((destructor(101))) void RemoveRoot() {
    std::error_code error;
    std::filesystem::remove_all(standin::Root(), error);
}

constexpr const char* kFolder = "C:\\bench\\";
const char* const kState = "connected";

void TraceWriteLines(benchmark::State& state) {
    if (state.thread_index() == 0) {
        // No size limit: the lines go to one file, as spdlog's do.
        TraceLogOpen(kFolder, "bench.log", "tessolink", 0x1FF, 0);
    }
    int i = 0;
    for (auto _ : state) {
        // The engine's "%x" prints its own "0x".
        TraceWrite(nullptr, 0, 504, kLevelInfo, "tunnel %s: %d bytes in, %d bytes out, status %x", kState, i,
                   i * 3, i & 0xFF);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) TraceLogClose();
}
BENCHMARK(TraceWriteLines)->Threads(1)->Threads(8)->UseRealTime();

std::shared_ptr<spdlog::logger> SpdlogLogger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        const std::string path = standin::HostPath(std::string(kFolder) + "spdlog.log");
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        auto made = std::make_shared<spdlog::logger>("bench", sink);
        // The same fields as a trace line: local time with 100-ns digits and zone, pid:tid, ident, line
        // number and level text, then the message and CR LF.
        made->set_pattern("[%Y-%m-%d %H:%M:%S.%F %z] [%P:%t] [tessolink  504    info] %v\r",
                          spdlog::pattern_time_type::local);
        made->set_level(spdlog::level::info);
        return made;
    }();
    return logger;
}

void SpdlogLines(benchmark::State& state) {
    auto logger = SpdlogLogger();
    int i = 0;
    for (auto _ : state) {
        logger->info("tunnel {}: {} bytes in, {} bytes out, status 0x{:x}", kState, i, i * 3, i & 0xFF);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) logger->flush();
}
BENCHMARK(SpdlogLines)->Threads(1)->Threads(8)->UseRealTime();

void TraceEngineMessage(benchmark::State& state) {
    char out[16384];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TraceFormatMessageArgs(
            out, sizeof out, "tunnel %s: %d bytes in, %d bytes out, status %x", kState, i, i * 3, i & 0xFF));
        ++i;
    }
}
BENCHMARK(TraceEngineMessage);

void SnprintfMessage(benchmark::State& state) {
    char out[16384];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out,
                                               "tunnel %s: %d bytes in, %d bytes out, status 0x%x", kState, i,
                                               i * 3, i & 0xFF));
        ++i;
    }
}
BENCHMARK(SnprintfMessage);

}  // namespace

BENCHMARK_MAIN();
