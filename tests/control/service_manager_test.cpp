/*
 * Exercises the service control functions against real child processes, checking each refusal by
 * its return value and then by GetLastError. Work that needs full rights runs while an ActAsSystem
 * object is alive, since its destructor ends the impersonation; one test leaves that scope on
 * purpose to act as a plain user. Service programs are shell scripts put in place by WriteProgram
 * before the start, and changes that take effect a little later are polled with Eventually. The
 * command-line test needs none of this: it calls SplitCommandLine directly with a table in place
 * of the file system.
 */
#include "platform/win32/service_manager.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/service_process.h"
#include "service_test_support.h"

namespace {

using servicetest::ActAsSystem;
namespace services = standin::services;

// The path contains spaces, so command lines built from it for a start are wrapped in quotes; the
// split table below shows what happens without them.
constexpr const char* kProgram = "C:\\Program Files\\Talmora\\Test Service\\svc.exe";

// The path goes in verbatim as the command line, so the caller adds quotes and arguments. On
// failure the result is null with the reason in GetLastError; otherwise the caller closes the
// handle.
SC_HANDLE CreateTestService(SC_HANDLE manager, const char* name, const std::string& path, DWORD start) {
    return CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start,
                          SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(ServiceManager, StartQueryStopAndDeleteARealChild) {
    // With exec the shell is replaced by sleep under the same pid, so the recorded pid is that of
    // sleep itself and stopping it leaves no second process behind.
    servicetest::WriteProgram(kProgram, "exec sleep 30");
    ActAsSystem system;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service =
        CreateTestService(manager, "TestSvc", std::string("\"") + kProgram + "\" 30", SERVICE_DEMAND_START);
    ASSERT_NE(service, nullptr);
    // Service names compare without regard to case, so "testsvc" collides with "TestSvc".
    EXPECT_EQ(CreateTestService(manager, "testsvc", kProgram, SERVICE_DEMAND_START), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));

    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // Stopping a service that is not running is an error, not a silent success.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));

    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    const DWORD pid = services::RecordedPid(u"TestSvc");
    ASSERT_NE(pid, 0u);
    // The script needs a moment to reach its exec, hence the polling. CommandLineOf turns each NUL
    // into a space, so "sleep\0" and "30\0" read as "sleep 30 " with a space at the end.
    EXPECT_TRUE(servicetest::Eventually([&] { return servicetest::CommandLineOf(pid) == "sleep 30 "; }))
        << servicetest::CommandLineOf(pid);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_TRUE(servicetest::Eventually(
        [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; }));
    // Signal 0 delivers nothing and only probes the pid. It would still succeed on an unreaped
    // zombie, so STOPPED must mean that the child has been reaped as well.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);

    ASSERT_TRUE(DeleteService(service));
    EXPECT_TRUE(CloseServiceHandle(service));
    // The lookup comes after the handle is closed, so nothing in this test still holds the deleted
    // service open.
    EXPECT_EQ(OpenServiceA(manager, "TestSvc", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_TRUE(CloseServiceHandle(manager));
}

// Deleting a running service only marks it: a second delete reports the mark, and the entry goes
// once the stop completes. It has to go while this test's own handle is still open, as that is
// closed last.
TEST(ServiceManager, RunningServiceMarkedForDeleteGoesWhenItStops) {
    servicetest::WriteProgram(kProgram, "exec sleep 30");
    ActAsSystem system;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service =
        CreateTestService(manager, "MarkedSvc", std::string("\"") + kProgram + "\"", SERVICE_DEMAND_START);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    ASSERT_TRUE(DeleteService(service));
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_TRUE(servicetest::Eventually(
        [&] { return OpenServiceA(manager, "MarkedSvc", SERVICE_QUERY_STATUS) == nullptr; }));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST(ServiceManager, ServicesLiveInTheRegistry) {
    ActAsSystem system;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateTestService(manager, "RegSvc", "C:\\x.exe", SERVICE_AUTO_START);
    ASSERT_NE(service, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\RegSvc", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    DWORD start = 0;
    // In and out: it must hold the buffer's capacity before the query.
    DWORD size = sizeof start;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Start", nullptr, &type, reinterpret_cast<BYTE*>(&start), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(start, SERVICE_AUTO_START);
    RegCloseKey(key);
    // SERVICE_NO_CHANGE and the null pointers leave their settings alone, so the start type is the
    // one thing that changes.
    ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST(ServiceManager, PlainUsersGetTheQueryRightsOnly) {
    {
        // The scope ends the impersonation before the checks below, while the service stays
        // registered after its handles are closed.
        ActAsSystem system;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        CloseServiceHandle(CreateTestService(manager, "UserSvc", "C:\\x.exe", SERVICE_DEMAND_START));
        CloseServiceHandle(manager);
    }
    EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    // Rights are checked when the handle is opened: the same user is refused SERVICE_STOP but
    // granted SERVICE_QUERY_STATUS.
    EXPECT_EQ(OpenServiceA(manager, "UserSvc", SERVICE_STOP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SC_HANDLE service = OpenServiceA(manager, "UserSvc", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    // The handle is valid but was opened for querying only, so the delete is refused for lack of
    // rights.
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A made-up handle value must be turned down, not followed as a pointer.
    EXPECT_FALSE(CloseServiceHandle(reinterpret_cast<SC_HANDLE>(0x1234)));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

struct SplitCase {
    const char16_t* commandLine;
    const char16_t* program;
    size_t arguments;
};

// Plays the file system for SplitCommandLine. Both "C:\Program" and the full path with spaces
// exist here, so the unquoted case has two possible answers and shows which one wins.
bool ExistsInTable(const std::u16string& path) {
    return path == u"C:\\Program" || path == u"C:\\Program Files\\a b\\svc.exe" || path == u"C:\\svc.exe";
}

// Unquoted, the shortest existing prefix that ends at a space wins: "C:\Program Files\a b\svc.exe"
// gives the program "C:\Program" and the two arguments "Files\a" and "b\svc.exe". Quotes fix the
// program's extent, and leading blanks are skipped.
TEST(ServiceCommandLine, ReadsProgramsAsTheServiceManagerDoes) {
    for (const SplitCase& c :
         {SplitCase{u"\"C:\\Program Files\\a b\\svc.exe\" -x \"y z\"", u"C:\\Program Files\\a b\\svc.exe", 2},
          SplitCase{u"C:\\Program Files\\a b\\svc.exe", u"C:\\Program", 2},  // the unquoted trap
          SplitCase{u"C:\\svc.exe", u"C:\\svc.exe", 0}, SplitCase{u"  C:\\svc.exe a", u"C:\\svc.exe", 1}}) {
        std::u16string program;
        std::vector<std::u16string> arguments;
        ASSERT_TRUE(services::SplitCommandLine(c.commandLine, ExistsInTable, program, arguments));
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(arguments.size(), c.arguments);
    }
    std::u16string program;
    std::vector<std::u16string> arguments;
    // With no existing candidate the split fails, quoted or not, and so does an empty line.
    EXPECT_FALSE(services::SplitCommandLine(u"C:\\none.exe", ExistsInTable, program, arguments));
    EXPECT_FALSE(services::SplitCommandLine(u"\"C:\\none.exe\"", ExistsInTable, program, arguments));
    EXPECT_FALSE(services::SplitCommandLine(u"", ExistsInTable, program, arguments));
}

}  // namespace
