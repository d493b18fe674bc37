// Typical log lines of the library through our formatter and through glibc's snprintf. The snprintf
// side gets the same texts as narrow strings, so both produce the same bytes; the "%ws" lines make our
// side convert wide arguments as the library's lines do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/tessolink/runtime/string_format.h"
#include "common/tessolink/runtime/string_util.h"
#include "platform/crt/printf.h"

namespace {

char buffer[1024];

void BM_Ours_ConnectLine(benchmark::State& state) {
    for (auto _ : state) {
        int n = _snprintf(buffer, sizeof buffer,
                          "Called. strConnection:%ws, strUsername:%ws, strServerAddress:%ws, strCertificate:%ws, "
                          "bRedundantMode:%d, bMuteErrorDlgs:%d, bAllowPrompts:%d",
                          u"Office VPN", u"alice", u"https://gw.example.com:10443/realm", u"", 0, 1, 1);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Ours_ConnectLine);

void BM_Snprintf_ConnectLine(benchmark::State& state) {
    for (auto _ : state) {
        int n = std::snprintf(buffer, sizeof buffer,
                              "Called. strConnection:%s, strUsername:%s, strServerAddress:%s, strCertificate:%s, "
                              "bRedundantMode:%d, bMuteErrorDlgs:%d, bAllowPrompts:%d",
                              "Office VPN", "alice", "https://gw.example.com:10443/realm", "", 0, 1, 1);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Snprintf_ConnectLine);

void BM_Ours_RequestLine(benchmark::State& state) {
    for (auto _ : state) {
        int n = _snprintf(buffer, sizeof buffer, "%s:%d, URL=%ws, retry:%d, LastError=%d\n", "GetWebPageEx", 2215,
                          u"/remote/logincheck", 1, 12002);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Ours_RequestLine);

void BM_Snprintf_RequestLine(benchmark::State& state) {
    for (auto _ : state) {
        int n = std::snprintf(buffer, sizeof buffer, "%s:%d, URL=%s, retry:%d, LastError=%d\n", "GetWebPageEx", 2215,
                              "/remote/logincheck", 1, 12002);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Snprintf_RequestLine);

void BM_Ours_HeaderLine(benchmark::State& state) {
    int marker = 0;
    for (auto _ : state) {
        int n = _snprintf(buffer, sizeof buffer,
                          "(Time Zone: %s) (%s, %ds) %04d-%02d-%02d %02d:%02d:%02d.%03d type: %x size: %d memory: %p",
                          "W. Europe Standard Time", "Dec 27 2026 13:33:47", 86400, 2026, 12, 27, 13, 33, 47, 123,
                          0x10F, 512, static_cast<void*>(&marker));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Ours_HeaderLine);

void BM_Snprintf_HeaderLine(benchmark::State& state) {
    int marker = 0;
    for (auto _ : state) {
        // glibc's %p differs in form (0x prefix, lower case); %016lX prints the same digits ours does.
        int n = std::snprintf(buffer, sizeof buffer,
                              "(Time Zone: %s) (%s, %ds) %04d-%02d-%02d %02d:%02d:%02d.%03d type: %x size: %d memory: "
                              "%016lX",
                              "W. Europe Standard Time", "Dec 27 2026 13:33:47", 86400, 2026, 12, 27, 13, 33, 47, 123,
                              0x10F, 512, reinterpret_cast<unsigned long>(&marker));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Snprintf_HeaderLine);

void BM_Ours_ShortLine(benchmark::State& state) {
    for (auto _ : state) {
        int n = _snprintf(buffer, sizeof buffer, "InitKesvaSslvpn failed. ErrorCode(From InitKesvaSslvpn())=%d", -4);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Ours_ShortLine);

void BM_Snprintf_ShortLine(benchmark::State& state) {
    for (auto _ : state) {
        int n = std::snprintf(buffer, sizeof buffer, "InitKesvaSslvpn failed. ErrorCode(From InitKesvaSslvpn())=%d", -4);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Snprintf_ShortLine);

// FormatString as the library calls it: the 256-character first buffer, allocated and zeroed each time.
void BM_FormatString_RequestLine(benchmark::State& state) {
    for (auto _ : state) {
        std::string line = FormatString("%s:%d, URL=%ws, retry:%d, LastError=%d\n", "GetWebPageEx", 2215,
                                        u"/remote/logincheck", 1, 12002);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_FormatString_RequestLine);

// Many matches: one pass over the text, so the time grows with the text, not with text times matches.
void BM_ReplaceAllW_ManyMatches(benchmark::State& state) {
    std::u16string source;
    for (int64_t i = 0; i < state.range(0); ++i) source += u"a&b";
    for (auto _ : state) {
        std::u16string text = source;
        benchmark::DoNotOptimize(ReplaceAllW(text, u"&", u"%26", 1));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceAllW_ManyMatches)->RangeMultiplier(8)->Range(8, 32768)->Complexity();

}  // namespace

BENCHMARK_MAIN();
