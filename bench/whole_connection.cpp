// One whole connection, from the login to the tunnel up: OnConnect against the gateway double over TLS
// in this process (information, login page, encoded login request, tunnel page and XML), the hand-over to
// the tunnel service's double in a process of its own, and the status poll that sees the tunnel up; then
// one RefreshConnection while it is up. The thread's CPU time is the library's work on the connect thread;
// the process's adds the WinHTTP transfer threads and the gateway double. The disconnect between
// connections is not measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/root.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"

namespace {

constexpr char kServiceAccount[] = "S-1-5-18";  // the tunnel service's default account, as which the double runs

__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

peers::GatewayReply Page(std::string body) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    return reply;
}

struct Peers {
    std::unique_ptr<peers::GatewayDouble> gateway;
    std::unique_ptr<peers::TunnelServiceProcess> service;

    bool Start() {
        if (!testpki::Ensure()) return false;
        peers::GatewayConfig config;
        config.certFile = testpki::Path("server.pem");
        config.keyFile = testpki::Path("server.key");
        gateway = std::make_unique<peers::GatewayDouble>(config);
        gateway->Reply("/remote/info",
                       Page("<?xml version=\"1.0\"?><info><api encmethod=\"1\" salt=\"5a1t\" f=\"2000\"/></info>"));
        gateway->Reply("/remote/login", Page("<html><form>login</form></html>"));
        peers::GatewayReply check = Page("<html>ok</html>");
        check.headers = {{"Set-Cookie", "SVPNCOOKIE=" + std::string(64, 'c') + "; path=/"}};
        gateway->Reply("/remote/logincheck", check);
        gateway->Reply("/remote/kesvasslvpn",
                       Page("<html>cookie_str='" + std::string(128, 't') +
                            "';\n<input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"10.212.134.0/255.255.255.0\">\n"
                            "kesvasslvpn.KVGversion = 7\n<input type=\"hidden\" name=\"text7\" value=\"0\"></html>"));
        gateway->Reply("/remote/kesvasslvpn_xml", Page("<?xml version=\"1.0\"?><sslvpn-tunnel><ipv4/></sslvpn-tunnel>"));
        gateway->Reply("/remote/logout", Page("bye"));
        if (!gateway->Start()) return false;
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        standin::winhttp::SetSettingsForTesting(settings);
        service = std::make_unique<peers::TunnelServiceProcess>(
            std::vector<std::string>{std::string("TESSOLINK_SID=") + kServiceAccount});
        return service->Ready() && service->Command("step 1500 700") == "ok";
    }
    std::u16string Server() const {
        const std::string port = std::to_string(gateway->Port());
        return u"localhost:" + std::u16string(port.begin(), port.end());
    }
};

Peers& SharedPeers() {
    static Peers* shared = [] {
        auto* made = new Peers();
        if (!made->Start()) made->gateway.reset();
        return made;
    }();
    return *shared;
}

class BenchEngine : public CSslvpnBase {
public:
    BenchEngine() { m_dwRequestSource = 0; }
    bool Up() const { return m_bConnected != 0; }
};

// OnConnect and the polls until the tunnel is up; false when it does not come up.
bool ConnectUntilUp(BenchEngine& engine, const std::u16string& server) {
    if (engine.OnConnect(u"bench", u"someone", u"pa55word", server.c_str(), u"", 0, 1, 0) == 0) return false;
    for (int poll = 0; poll < 5 && !engine.Up(); ++poll) engine.RefreshConnection(2);
    return engine.Up();
}

void WholeConnection(benchmark::State& state) {
    Peers& peers = SharedPeers();
    if (!peers.gateway) {
        state.SkipWithError("the doubles did not start");
        return;
    }
    const std::u16string server = peers.Server();
    for (auto _ : state) {
        auto engine = std::make_unique<BenchEngine>();
        if (!ConnectUntilUp(*engine, server)) state.SkipWithError("the tunnel did not come up");
        state.PauseTiming();
        engine->OnDisconnect();
        engine.reset();
        state.ResumeTiming();
    }
}

void RefreshWhileUp(benchmark::State& state) {
    Peers& peers = SharedPeers();
    if (!peers.gateway) {
        state.SkipWithError("the doubles did not start");
        return;
    }
    BenchEngine engine;
    if (!ConnectUntilUp(engine, peers.Server())) {
        state.SkipWithError("the tunnel did not come up");
        return;
    }
    for (auto _ : state) {
        if (engine.RefreshConnection(2) == 0) state.SkipWithError("the status read failed");
    }
    engine.OnDisconnect();
}

BENCHMARK(WholeConnection)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WholeConnection)->Name("WholeConnection/process")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RefreshWhileUp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
