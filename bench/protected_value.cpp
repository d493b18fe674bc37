// ProtectString and UnprotectString per call, for a typical saved password, in both scopes. Not a hot path
// (a profile read does about six protected reads); measured once.
#include <benchmark/benchmark.h>

#include <string>

#include "common/tessolink/config/protected_value.h"

namespace {

const std::string kPassword = "Sommer-Kennwort-2026!";

void BM_ProtectString(benchmark::State& state) {
    const int scope = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::u16string out;
        ProtectString(out, reinterpret_cast<const BYTE*>(kPassword.c_str()), static_cast<DWORD>(kPassword.size() + 1),
                      scope);
        if (out.empty()) state.SkipWithError("protection failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ProtectString)->Arg(1)->Arg(2);

void BM_UnprotectString(benchmark::State& state) {
    std::u16string stored;
    ProtectString(stored, reinterpret_cast<const BYTE*>(kPassword.c_str()), static_cast<DWORD>(kPassword.size() + 1),
                  static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::u16string plain;
        if (!UnprotectString(stored, plain)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_UnprotectString)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
