// One password login (information, login page, one credential POST, tunnel page, tunnel XML and its file)
// through DoConnect against the gateway double in this process, a new WinHTTP session each time. The
// thread's CPU time is the connect thread's share; the process's includes the double and the transfer
// threads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/root.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"

namespace {

__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

constexpr int kNoAgentAtHandover = -20002;

peers::GatewayReply Page(std::string body) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    return reply;
}

peers::GatewayDouble& Gateway() {
    static peers::GatewayDouble* gateway = [] {
        testpki::Ensure();
        peers::GatewayConfig config;
        config.certFile = testpki::Path("server.pem");
        config.keyFile = testpki::Path("server.key");
        auto* double_ = new peers::GatewayDouble(config);
        double_->Reply("/remote/info", Page("<?xml version=\"1.0\"?><info><api salt=\"5a1t\" f=\"2000\"/></info>"));
        double_->Reply("/remote/login", Page("<html><form>" + std::string(4096, 'l') + "</form></html>"));
        peers::GatewayReply check = Page("<html>ok</html>");
        check.headers = {{"Set-Cookie", "SVPNCOOKIE=" + std::string(64, 'c') + "; path=/"}};
        double_->Reply("/remote/logincheck", check);
        double_->Reply("/remote/kesvasslvpn",
                       Page("cookie_str='" + std::string(128, 't') +
                            "'; <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"6\">\nkesvasslvpn.KVGversion = 7\n" +
                            std::string(8192, 'p')));
        double_->Reply("/remote/kesvasslvpn_xml", Page("<sslvpn-tunnel>" + std::string(2048, 'x') + "</sslvpn-tunnel>"));
        double_->Start();
        return double_;
    }();
    return *gateway;
}

class BenchEngine : public CSslvpnBase {
public:
    BenchEngine() {
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        standin::winhttp::SetSettingsForTesting(settings);
        m_dwRequestSource = 0;
        m_strConnName = u"bench";
        m_strHost = u"localhost";
    }
    ~BenchEngine() override { CloseHandles(); }
    void CloseHandles() {
        if (m_hConnect != nullptr) WinHttpCloseHandle(m_hConnect);
        if (m_hSession != nullptr) WinHttpCloseHandle(m_hSession);
        m_hConnect = m_hSession = nullptr;
    }
    bool Login() {
        int error = 0;
        _STATUS status{};
        // No tunnel service here: the hand-over ends at once for want of an agent (-2, reported as -20002),
        // so what is measured is the login itself.
        return DoConnect(u"bench", u"localhost", Gateway().Port(), CString(), u"someone", userUtf8_, u"pa55word",
                         passwordUtf8_, error, status) != 0 ||
               error == kNoAgentAtHandover;
    }

private:
    SecureString userUtf8_{"someone"};
    SecureString passwordUtf8_{"pa55word"};
};

void PasswordLogin(benchmark::State& state) {
    BenchEngine engine;
    Gateway();
    for (auto _ : state) {
        if (!engine.Login()) state.SkipWithError("login failed");
        state.PauseTiming();
        engine.CloseHandles();
        state.ResumeTiming();
    }
}

BENCHMARK(PasswordLogin)->Unit(benchmark::kMillisecond);
BENCHMARK(PasswordLogin)->Name("PasswordLogin/process")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
