/*
 * Drives the daemon controller and the TapiSrv helpers against the service manager, with small
 * sleep programs standing behind the services. ServiceText reads back what an installation wrote
 * to the service's registry key, and the clk clock measures the pauses of the uninstall. Steps
 * that change services run under ActAsSystem, since a plain user is refused them. A test installs
 * before it starts or uninstalls, and the TapiSrv test stops the program it started.
 */
#include "common/tessolink/tunnel/daemon_controller.h"

#include <gtest/gtest.h>

#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/service_manager.h"
#include "service_test_support.h"

namespace {

using servicetest::ActAsSystem;
namespace clk = standin::clock;

// The blank after "Program" is what makes quoting matter for this path.
constexpr const char* kDaemon = "C:\\Program Files\\Talmora\\KesvaClient\\KesvaSslvpnDaemon.exe";
// The prefix an unquoted path would hand the service manager first.
constexpr const char* kHijack = "C:\\Program";

// Gives a fixed text when the key cannot be opened, and an empty one when only the value is
// absent. The buffer is zeroed and its last byte held back, so the result is always terminated.
std::string ServiceText(const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\KesvaSslvpnDaemon", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return "(no service)";
    }
    char text[512] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return text;
}

// This test installs nothing and takes no special identity, yet every answer is 1. A caller cannot
// learn the real state of the service from these methods.
TEST(DaemonController, EngineChecksAnswerYesAtOnce) {
    CDaemonController controller;
    EXPECT_EQ(controller.IsDaemonInstalled(), 1);
    EXPECT_EQ(controller.IsSslvpnServiceRunning(), 1);
    EXPECT_EQ(controller.StartSslvpnService(), 1);
    EXPECT_EQ(controller.PrepareServiceInstall(), 1);
    EXPECT_EQ(controller.RefreshServiceState(), 1);
}

TEST(DaemonController, InstallStartStopUninstallARealProgram) {
    // The two sleep times differ so that the command line reveals which program ran. With exec,
    // the shell is replaced and the recorded pid itself becomes the sleep.
    servicetest::WriteProgram(kDaemon, "exec sleep 37");
    servicetest::WriteProgram(kHijack, "exec sleep 41");
    ActAsSystem system;
    CDaemonController controller;
    ASSERT_EQ(controller.InstallServiceEx(kDaemon), 1);
    EXPECT_EQ(ServiceText("ImagePath"), std::string("\"") + kDaemon + "\"");
    EXPECT_EQ(ServiceText("Description"), "KesvaClient SSLVPN Service");
    EXPECT_EQ(ServiceText("DisplayName"), "KesvaSslvpnDaemon");
    EXPECT_EQ(ServiceText("ObjectName"), "LocalSystem");

    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "KesvaSslvpnDaemon", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    // The start goes through the service manager because StartSslvpnService answers 1 even when
    // nothing is installed.
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    // The pid is taken while the service exists; it is needed after the uninstall to see that the
    // process has ended.
    const DWORD pid = standin::services::RecordedPid(u"KesvaSslvpnDaemon");
    ASSERT_NE(pid, 0u);
    // The quoted path runs the daemon, not the program at its first blank.
    EXPECT_TRUE(servicetest::Eventually([&] { return servicetest::CommandLineOf(pid) == "sleep 37 "; }))
        << servicetest::CommandLineOf(pid);

    // Switched only now, after the wait for the real program to come up, and before the first
    // reading of the clock.
    clk::SetMode(clk::Mode::AutoAdvance);
    const int64_t before = clk::Now();
    EXPECT_EQ(controller.UninstallService(), 1);
    EXPECT_GE((clk::Now() - before) / clk::kTicksPerMs, 2000);  // the settling pause
    EXPECT_TRUE(servicetest::Eventually(
        [&] { return OpenServiceA(manager, "KesvaSslvpnDaemon", SERVICE_QUERY_STATUS) == nullptr; }));
    // An empty command line means that the process is gone, so the uninstall has to stop the
    // program as well as remove the service.
    EXPECT_TRUE(servicetest::Eventually([&] { return servicetest::CommandLineOf(pid).empty(); }));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST(DaemonController, UninstallOfAStoppedServiceTriesTwiceWaitsFourSecondsAndDeletes) {
    ActAsSystem system;
    CDaemonController controller;
    ASSERT_EQ(controller.InstallService(), 1);  // the default program need not exist to be installed
    // This default path has no blank and is stored without quotes, unlike the path given to
    // InstallServiceEx.
    EXPECT_EQ(ServiceText("ImagePath"), "C:\\Windows\\System32\\KesvaSslvpnDaemon.exe");
    clk::SetMode(clk::Mode::AutoAdvance);
    const int64_t before = clk::Now();
    EXPECT_EQ(controller.UninstallService(), 1);
    const int64_t waitedMs = (clk::Now() - before) / clk::kTicksPerMs;
    EXPECT_GE(waitedMs, 4000);
    // The running service above needs at least 2000 ms, this stopped one at least 4000. The upper
    // bound would expose a third pause of 2000 ms, which would bring the total to 6000.
    EXPECT_LT(waitedMs, 4500);
    // The value asked for does not matter here; the answer shows that the whole service key is
    // gone.
    EXPECT_EQ(ServiceText("Type"), "(no service)");
    EXPECT_EQ(controller.UninstallService(), 0);  // nothing left to open
}

TEST(DaemonController, InstallReconfiguresAnExistingService) {
    servicetest::WriteProgram(kDaemon, "exec sleep 30");
    ActAsSystem system;
    CDaemonController controller;
    ASSERT_EQ(controller.InstallService(), 1);
    // The service already exists, and the second installation answers 1 and replaces its path
    // instead of failing.
    ASSERT_EQ(controller.InstallServiceEx(kDaemon), 1);
    EXPECT_EQ(ServiceText("ImagePath"), std::string("\"") + kDaemon + "\"");
}

TEST(DaemonController, InstallRefusals) {
    CDaemonController controller;
    {
        // As system the rights suffice, so these refusals come from the path alone.
        ActAsSystem system;
        EXPECT_EQ(controller.InstallServiceEx(nullptr), 0);
        EXPECT_EQ(controller.InstallServiceEx("C:\\no\\such\\daemon.exe"), 0);
        EXPECT_EQ(ServiceText("Type"), "(no service)");  // the service manager was not touched
    }
    // InstallService needs no existing program, so this 0 is due to the missing rights and not to
    // a file.
    EXPECT_EQ(controller.InstallService(), 0);  // a plain user cannot open the manager for all access
    EXPECT_EQ(controller.UninstallService(), 0);
}

TEST(TapiSrv, AbsentServiceAndADisabledOneThatIsSwitchedOnDemand) {
    // An absent service has its own code, -2, apart from the 0 that means success.
    EXPECT_EQ(EnsureTapiSrvRunning(), -2);
    EXPECT_EQ(IsTapiSrvReady(), 0);
    servicetest::WriteProgram("C:\\Windows\\System32\\tapisrv.exe", "exec sleep 30");
    ActAsSystem system;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // A disabled service cannot be started as it is: its start type has to be changed first, which
    // needs the rights of the system identity.
    SC_HANDLE service =
        CreateServiceA(manager, "TapiSrv", "Telephony", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_DISABLED, SERVICE_ERROR_NORMAL, "C:\\Windows\\System32\\tapisrv.exe", nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(EnsureTapiSrvRunning(), 0);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    // Queried once without waiting, so EnsureTapiSrvRunning must not return before the service
    // runs.
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(IsTapiSrvReady(), 1);  // already running
    // Stops the sleep program so that it does not outlive the test.
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
