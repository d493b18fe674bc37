// A login-sized POST and a GET through the request engine (GetWebPage on the engine's asynchronous
// WinHTTP session, reused connection) against a bare libcurl easy handle doing the same requests to the
// same gateway double. Prints each ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/bare_curl.h"
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/root.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"

namespace {

// Priority 101 runs ahead of static constructors of default priority, so both variables are set
// before any of those can read them.
__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

const std::string kPage(2048, 'p');
// About what a login's credential POST carries.
const std::string kLoginBody =
    "ajax=1&username=someone.with.a.long.name%40example.com&realm=&credential=" + std::string(24, 'x') +
    "&enc=" + std::string(160, 'e');

// The first caller builds and starts the double; later calls get the same one, so both sides of a
// ratio talk to one port and receive the same replies. It is held by pointer and never deleted, so
// it stays up until the process ends.
peers::GatewayDouble& Gateway() {
    static peers::GatewayDouble* gateway = [] {
        testpki::Ensure();
        peers::GatewayConfig config;
        config.certFile = testpki::Path("server.pem");
        config.keyFile = testpki::Path("server.key");
        auto* double_ = new peers::GatewayDouble(config);
        peers::GatewayReply reply;
        reply.body = kPage;
        // Both paths answer with this cookie, which BenchEngine::Request needs to count a reply as
        // good.
        reply.headers = {{"Set-Cookie", "SVPNCOOKIE=" + std::string(64, 'c') + "; path=/; secure"}};
        double_->Reply("/remote/info", reply);
        double_->Reply("/remote/logincheck", reply);
        double_->Start();
        return double_;
    }();
    return *gateway;
}

// Drives the inherited GetWebPageEx with handles opened here and kept in the base's m_hSession and
// m_hConnect. One object keeps one connect handle for all its requests, which is what lets the
// timed ones reuse the first one's connection.
class BenchEngine : public CSslvpnBase {
public:
    BenchEngine() {
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        standin::winhttp::SetSettingsForTesting(settings);
        m_bTrustServerCert = 1;
        m_hSession = WinHttpOpen(u"tessolink-bench", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr,
                                 WINHTTP_FLAG_ASYNC);
        m_hConnect = WinHttpConnect(m_hSession, u"localhost", static_cast<INTERNET_PORT>(Gateway().Port()), 0);
    }
    ~BenchEngine() override {
        WinHttpCloseHandle(m_hConnect);
        WinHttpCloseHandle(m_hSession);
    }
    bool Request(const char16_t* verb, const char16_t* path, const std::string& body) {
        std::string page;
        std::string cookie;
        std::string type;
        // An empty body is passed as a null pointer with size 0, the form the GETs use.
        int rc = GetWebPageEx(m_hConnect, verb, path, 0, body.empty() ? nullptr : body.data(),
                              static_cast<DWORD>(body.size()), page, cookie, type, 1, nullptr, 0, nullptr);
        // The page must have its full 2048 characters and a cookie must have arrived, so a cut or
        // cookieless reply is reported and not timed as a success.
        return rc != 0 && page.size() == kPage.size() && !cookie.empty();
    }
};

void EngineGet(benchmark::State& state) {
    BenchEngine engine;
    engine.Request(u"GET", u"/remote/info", {});  // the connection is made outside the timing
    for (auto _ : state) {
        if (!engine.Request(u"GET", u"/remote/info", {})) state.SkipWithError("request failed");
    }
}

void EnginePost(benchmark::State& state) {
    BenchEngine engine;
    // The warm-up is a GET here too, matching CurlRequest, so both POST loops start from the same
    // state.
    engine.Request(u"GET", u"/remote/info", {});
    for (auto _ : state) {
        if (!engine.Request(u"POST", u"/remote/logincheck", kLoginBody)) state.SkipWithError("request failed");
    }
}

void CurlRequest(benchmark::State& state, bool post) {
    // Calling Gateway() first also runs testpki::Ensure(), before the trust file is handed to curl
    // below.
    const std::string base = "https://localhost:" + std::to_string(Gateway().Port());
    bench::BareCurl curl(testpki::Path("trust.pem"), true);
    curl.Get(base + "/remote/info");
    curl.Perform(kPage.size());  // the connection and the cookie are made outside the timing
    // The switch to POST comes after the warm-up GET on the same handle, so the POSTs find its
    // connection and cookie in place.
    if (post) curl.Post(base + "/remote/logincheck", kLoginBody);
    curl.Repeat(state, kPage.size());
}

void CurlGet(benchmark::State& state) { CurlRequest(state, false); }
void CurlPost(benchmark::State& state) { CurlRequest(state, true); }

// Wall time is used because part of the work runs on other threads, which the calling thread's CPU
// time would miss. It also adds "/real_time" to the name, and the reporter looks the results up by
// that full name.
BENCHMARK(EngineGet)->UseRealTime();
BENCHMARK(CurlGet)->UseRealTime();
BENCHMARK(EnginePost)->UseRealTime();
BENCHMARK(CurlPost)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Times are kept by name, so a later run of the same name replaces the earlier one. They
        // are stored before the base class prints, and read in Finalize when all runs are in.
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("GET", "EngineGet/real_time", "CurlGet/real_time");
        Ratio("login-sized POST", "EnginePost/real_time", "CurlPost/real_time");
    }

private:
    void Ratio(const char* what, const char* engine, const char* curl) {
        auto a = times_.find(engine);
        auto b = times_.find(curl);
        // A benchmark left out by a filter has no entry, and then no ratio is printed; the last
        // test keeps the division away from zero. With 120000 ns for the engine and 100000 ns for
        // curl the line shows 1.20.
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("ratio GetWebPage / bare libcurl (%s, reused connection): %.2f (aim: at most 1.2)\n", what,
                    a->second / b->second);
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // libcurl's global setup comes first, while no gateway or transfer thread has been started by
    // the benchmarks.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
