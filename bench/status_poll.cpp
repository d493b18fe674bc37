#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "common/tessolink/session/sslvpn_base.h"
#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/registry.h"
#include "platform/win32/root.h"
#include "platform/win32/token.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"

namespace {

constexpr char kSelfSid[] = "S-1-5-21-1000-1000-1000-1001";
constexpr char kAdministratorSid[] = "S-1-5-21-1000-1000-1000-500";

__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, kSelfSid, 1);
}

double ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
    }
    return 0;
}

// The in-process double runs as this process's user: the tunnel-service account setting names it.
bool TrustOwnTunnelService() {
    standin::identity::control::AddUser(kAdministratorSid, "admin", standin::identity::Role::Administrator);
    HANDLE token = standin::identity::control::CreateUserToken(kAdministratorSid);
    if (token == nullptr || !ImpersonateLoggedOnUser(token)) return false;
    HKEY key = nullptr;
    bool ok = RegCreateKeyA(HKEY_LOCAL_MACHINE, tessolink::tunnel::kTunnelServiceAccountKey, &key) == ERROR_SUCCESS;
    ok = ok && RegSetValueExA(key, tessolink::tunnel::kTunnelServiceAccountValue, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(kSelfSid), sizeof kSelfSid) == ERROR_SUCCESS;
    if (key != nullptr) RegCloseKey(key);
    RevertToSelf();
    CloseHandle(token);
    return ok;
}

// An engine whose agent is ready, as the connect driver leaves it.
class PollingEngine : public CSslvpnBase {
public:
    bool Ready() {
        m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
        if (m_pSslvpnAgent->Initialize() == 0) return false;
        m_bKesvaSslvpnInitOk = 1;
        return true;
    }
    // Brings the tunnel up in the double.
    int Connect(_STATUS& status) { return m_pSslvpnAgent->ConnectSslvpn(&status); }
};

// One status poll against the tunnel service's double, tunnel up and counting, and the resident-memory
// growth over 10^5 polls. The double runs as a process of its own, so its record of every request does
// not count here.
void BM_RefreshConnection(benchmark::State& state) {
    if (!TrustOwnTunnelService()) {
        state.SkipWithError("the tunnel-service account could not be set");
        return;
    }
    peers::TunnelServiceProcess service({});
    PollingEngine engine;
    _STATUS status{};
    if (!service.Ready() || !engine.Ready() || engine.Connect(status) == 0) {
        state.SkipWithError("no tunnel service double");
        return;
    }
    service.Command("step 1500 700");
    engine.RefreshConnection(2);
    const double before = ResidentKiB();
    for (auto _ : state) benchmark::DoNotOptimize(engine.RefreshConnection(2));
    state.counters["rss_growth_KiB"] = ResidentKiB() - before;
}
BENCHMARK(BM_RefreshConnection)->Unit(benchmark::kMicrosecond)->Iterations(100000);

}  // namespace

BENCHMARK_MAIN();
