// One GET on a reused connection: through the WinHTTP stand-in (asynchronous, as the callers drive it)
// against a bare libcurl easy handle doing the same GET to the same gateway double; and the same GET on a
// new connection each time (a full handshake with the stand-in's certificate verification). Prints the
// ratios.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>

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

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void CurlEasyGet(benchmark::State& state) {
    peers::GatewayDouble& gateway = Gateway();
    CURL* easy = curl_easy_init();
    std::string url = "https://localhost:" + std::to_string(gateway.Port()) + "/remote/info";
    std::string ca = testpki::Path("trust.pem");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(easy);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kPage.size()) state.SkipWithError("request failed");
    }
    curl_easy_cleanup(easy);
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
