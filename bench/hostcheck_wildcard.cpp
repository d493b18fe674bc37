// MatchWildcard on the patterns a recursive matcher cannot finish: "*a" repeated, then a character the
// name lacks, against a 260-character name of "a"s, for a growing number of stars.
#include <benchmark/benchmark.h>

#include <string>

#include "common/tessolink/hostcheck/system_utils.h"

static void BM_MatchWildcardManyStars(benchmark::State& state) {
    const std::string text(260, 'a');
    std::string pattern;
    for (int64_t i = 0; i < state.range(0); ++i) pattern += "*a";
    pattern += "b";
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchWildcard(text.c_str(), pattern.c_str()));
    }
}
BENCHMARK(BM_MatchWildcardManyStars)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

static void BM_MatchWildcardTypicalName(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatchWildcard("SecurityHealthService.exe", "security*serv?ce.EXE"));
    }
}
BENCHMARK(BM_MatchWildcardTypicalName);

BENCHMARK_MAIN();
