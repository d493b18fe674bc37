#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/tessolink/config/product_detection.h"
#include "platform/win32/root.h"

namespace {

// A root of its own, chosen before the library's load hook reads it; removed at the end.
__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

void BM_InstalledEditionNothingInstalled(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetInstalledEdition());
}
BENCHMARK(BM_InstalledEditionNothingInstalled)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = standin::Root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
