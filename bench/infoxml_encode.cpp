/*
 * Times the encoding of a login request in two digest forms, for requests of 64 to 65535 bytes,
 * and the parsing of a short information reply. Both encoding benchmarks go through one helper,
 * which prepares key, request and output buffer before the timed loop, so an iteration pays for
 * the encoding alone.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/tessolink/session/login_encoding.h"
#include "common/tessolink/session/sslvpn_info_xml.h"

using namespace tessolink::session;

namespace {

void Encode(benchmark::State& state, LoginEncodingForm form) {
    LoginEncodingFixedText fixedText{};
    LoginEncodingFixedTextDefault(fixedText);
    std::string request(static_cast<size_t>(state.range(0)), 'q');
    std::vector<unsigned char> out(EncodedLoginRequestSize(form, request.size()));
    // The key keeps the address of fixedText, so that object has to stay alive for the whole loop.
    LoginEncodingKey key{form, &LoginEncodingDigests::Process(), "5f2a9c1e", 0x123456, &fixedText};
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeLoginRequest(key, out.data(), static_cast<int>(out.size()), request));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EncodeReqMd5(benchmark::State& state) {
    Encode(state, LoginEncodingForm::Md5);
}
void BM_EncodeReqExSha3(benchmark::State& state) {
    Encode(state, LoginEncodingForm::Sha3_256);
}
BENCHMARK(BM_EncodeReqMd5)->Arg(64)->Arg(1024)->Arg(65535);
BENCHMARK(BM_EncodeReqExSha3)->Arg(64)->Arg(1024)->Arg(65535);

void BM_ParseInfoReply(benchmark::State& state) {
    const char* reply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><info><api encmethod=\"1\" salt=\"a1b2c3d4\" "
        "remoteauthtimeout=\"30\" f=\"0x2004\"/></info>";
    // One object takes every parse, so construction is not timed.
    CSslvpnInfoXml info;
    for (auto _ : state) benchmark::DoNotOptimize(info.ParseXml(reply));
}
BENCHMARK(BM_ParseInfoReply);

}  // namespace

BENCHMARK_MAIN();
