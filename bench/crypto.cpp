// The random source through the crypto service: random-byte throughput per chunk size through the pipe
// stand-in, RAND_bytes through the random engine with the service healthy or absent, and Cryptd log
// writes under the cross-process lock (one open and close per line) with the rotation at 1 MiB.
#include <benchmark/benchmark.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "common/tessolink/config/crypto_setup.h"
#include "platform/suite/utilsdll/test_control.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/peers/crypto_service/crypto_service_double.h"

namespace {

peers::crypto_service::CryptoServiceDouble& Service() {
    static peers::crypto_service::CryptoServiceDouble* service = [] {
        auto* made = new peers::crypto_service::CryptoServiceDouble;
        made->Start();
        return made;
    }();
    return *service;
}

void BM_CryptdRandomBytes(benchmark::State& state) {
    Service();
    const int length = static_cast<int>(state.range(0));
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    for (auto _ : state) {
        if (CryptdGetRandomBytes(buffer.data(), length, 0, 5000) != length) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_CryptdRandomBytes)->Arg(32)->Arg(4096)->Arg(101376)->Arg(250000);

void BM_RandBytesThroughEngine(benchmark::State& state) {
    Service();
    if (InstallKvcRngEngine() != 0) state.SkipWithError("engine not installed");
    std::vector<unsigned char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) state.SkipWithError("RAND_bytes failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RandBytesThroughEngine)->Arg(8)->Arg(32)->Arg(1024);

void BM_CryptdLogLine(benchmark::State& state) {
    standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, true);
    const std::string line(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) CryptdLogA(line.c_str());  // rotates each time the file passes 1 MiB
    state.SetBytesProcessed(state.iterations() * state.range(0));
    standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, false);
}
BENCHMARK(BM_CryptdLogLine)->Arg(80)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
