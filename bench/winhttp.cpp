// One GET on a reused connection: through the WinHTTP stand-in (asynchronous, as the callers drive it)
// against a bare libcurl easy handle doing the same GET to the same gateway double; and the same GET on a
// new connection each time (a full handshake with the stand-in's certificate verification). Prints the
// ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "bench/bare_curl.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/winhttp/winhttp_client.h"

namespace {

const std::string kPage(2048, 'p');

peers::GatewayDouble& Gateway() {
    static peers::GatewayDouble* gateway = [] {
        testpki::Ensure();
        peers::GatewayConfig config;
        config.certFile = testpki::Path("server.pem");
        config.keyFile = testpki::Path("server.key");
        auto* double_ = new peers::GatewayDouble(config);
        peers::GatewayReply reply;
        reply.body = kPage;
        double_->Reply("/remote/info", reply);
        double_->Start();
        return double_;
    }();
    return *gateway;
}

// A session that trusts the test CA.
HINTERNET OpenTrustingSession() {
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    standin::winhttp::SetSettingsForTesting(settings);
    return wintest::OpenSession();
}

void StandinGet(benchmark::State& state) {
    peers::GatewayDouble& gateway = Gateway();
    HINTERNET session = OpenTrustingSession();
    HINTERNET connect = WinHttpConnect(session, u"localhost", static_cast<INTERNET_PORT>(gateway.Port()), 0);
    wintest::RequestOptions options;
    options.path = u"/remote/info";
    wintest::RunRequest(connect, options);  // the connection is made here, outside the timing
    for (auto _ : state) {
        wintest::RequestOutcome outcome = wintest::RunRequest(connect, options);
        if (outcome.body.size() != kPage.size()) state.SkipWithError("request failed");
    }
    WinHttpCloseHandle(connect);
    WinHttpCloseHandle(session);
}

void StandinGetNewConnection(benchmark::State& state) {
    peers::GatewayDouble& gateway = Gateway();
    HINTERNET session = OpenTrustingSession();
    wintest::RequestOptions options;
    options.path = u"/remote/info";
    for (auto _ : state) {
        // A connect handle keeps its own connections: a new one makes a new connection and handshake.
        HINTERNET connect = WinHttpConnect(session, u"localhost", static_cast<INTERNET_PORT>(gateway.Port()), 0);
        wintest::RequestOutcome outcome = wintest::RunRequest(connect, options);
        if (outcome.body.size() != kPage.size()) state.SkipWithError("request failed");
        WinHttpCloseHandle(connect);
    }
    WinHttpCloseHandle(session);
}

void CurlEasyGet(benchmark::State& state) {
    bench::BareCurl curl(testpki::Path("trust.pem"), false);
    curl.Get("https://localhost:" + std::to_string(Gateway().Port()) + "/remote/info");
    curl.Perform(kPage.size());  // the connection is made here, outside the timing
    curl.Repeat(state, kPage.size());
}

BENCHMARK(StandinGet)->UseRealTime();
BENCHMARK(StandinGetNewConnection)->UseRealTime();
BENCHMARK(CurlEasyGet)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto standin = times_.find("StandinGet/real_time");
        auto curl = times_.find("CurlEasyGet/real_time");
        auto fresh = times_.find("StandinGetNewConnection/real_time");
        if (standin != times_.end() && curl != times_.end() && curl->second > 0) {
            std::printf("ratio stand-in / bare libcurl (one GET, reused connection): %.2f (aim: at most 1.2)\n",
                        standin->second / curl->second);
        }
        if (standin != times_.end() && fresh != times_.end() && standin->second > 0) {
            std::printf("ratio full handshake with verification / reused connection (stand-in): %.2f\n",
                        fresh->second / standin->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
