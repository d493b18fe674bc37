/*
 * Times the edition lookup with nothing installed and the read of a profile that exists both
 * machine-wide and for the user. The environment is set before main, the profile benchmark writes
 * its registry values ahead of its loop, and main deletes the whole root once the benchmarks are
 * done.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/tessolink/config/option_op.h"
#include "common/tessolink/config/product_detection.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/root.h"
#include "platform/win32/token.h"

namespace {

// A root of its own, chosen before the library's load hook reads it; removed at the end.
__attribute__((constructor(101))) void ChooseRoot() {
    // The final 1 replaces a root inherited from the environment; without it, main would delete
    // the caller's directory at the end.
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

void BM_InstalledEditionNothingInstalled(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GetInstalledEdition());
}
BENCHMARK(BM_InstalledEditionNothingInstalled)->Unit(benchmark::kMicrosecond);

namespace layout = tessolink::config::layout;
// Must equal the identity set in ChooseRoot, so that the session added for this SID belongs to the
// user the process runs as.
constexpr const char* kUserSid = "S-1-5-21-1000-1000-1000-1001";

void WriteProfile(HKEY root, const char16_t* user, const char16_t* password, bool machine) {
    const std::u16string path = std::u16string(layout::kTunnelsKey) + u"\\Office";
    HKEY key = RegUtilCreateKey(root, path.c_str());
    auto protect = machine ? RegSetProtectedStringMachine : RegSetProtectedString;
    // Only the machine copy gets a description, server and DATA3; the user copy holds just DATA1
    // and DATA2.
    if (machine) {
        RegUtilSetString(key, u"Description", u"The office");
        RegUtilSetString(key, u"Server", u"gw.example:10443");
        protect(key, u"DATA3", u"certificate");
    }
    protect(key, u"DATA1", user);
    protect(key, u"DATA2", password);
    RegCloseKey(key);
}

// A machine profile as an administrator provisions it, and the session user's own copy laid over it.
void ProvisionOffice() {
    namespace control = standin::identity::control;
    control::AddSession(1, kUserSid, true);
    control::AddUser("S-1-5-21-1000-1000-1000-500", "admin", standin::identity::Role::Administrator);
    HANDLE admin = control::CreateUserToken("S-1-5-21-1000-1000-1000-500");
    ImpersonateLoggedOnUser(admin);
    WriteProfile(HKEY_LOCAL_MACHINE, u"machine-user", u"machine-pass", true);
    // Impersonation has to end before RegOpenCurrentUser, which opens the hive of the thread's
    // effective user; otherwise the user's values would land in the administrator's hive.
    RevertToSelf();
    CloseHandle(admin);
    HKEY hive = nullptr;
    RegOpenCurrentUser(KEY_ALL_ACCESS, &hive);
    WriteProfile(hive, u"user", u"user-pass", false);
    RegCloseKey(hive);
}

void BM_GetProfileEndToEnd(benchmark::State& state) {
    // The library may enter this function several times while it settles the iteration count, so
    // the same values are then written again, outside the timing.
    ProvisionOffice();
    COptionOp options;
    for (auto _ : state) {
        CSslvpnProfile profile;
        benchmark::DoNotOptimize(options.GetProfile(1, profile, u"Office", 0));
    }
}
BENCHMARK(BM_GetProfileEndToEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = standin::Root();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of main.
    std::filesystem::remove_all(root, ignored);
    return 0;
}
