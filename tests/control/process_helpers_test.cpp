/*
 * Checks finding, listing and killing processes by name or id, and switching a token privilege.
 * Most tests add simulated processes to the shared tables, where they appear beside the machine's
 * real ones; the last test runs this same binary again as a real child and kills it. Tests that
 * depend on the whole list first limit it to the root's own processes, because real ones come and
 * go. The find and list calls take the available room in count and return a number through the
 * same variable, so the tests set it anew between calls.
 */
#include "common/tessolink/tunnel/process_helpers.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/machine_facts.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process.h"
#include "platform/win32/psapi.h"
#include "platform/win32/root.h"
#include "platform/win32/toolhelp.h"
#include "service_test_support.h"

extern char** environ;

namespace {

namespace identity = standin::identity;
// Does two jobs: its presence tells the binary that it runs as the child, and its value is the
// file the child writes when ready.
constexpr const char* kReadyVariable = "TESSOLINK_TEST_CHILD_READY";

// The processes belong to the user of this process, and the pids are returned in the order of
// creation, which callers compare with the order found.
std::vector<DWORD> AddSimulated(const std::string& name, int count) {
    std::vector<DWORD> pids;
    for (int i = 0; i < count; ++i) {
        pids.push_back(identity::control::AddProcess(name, "C:\\Tools\\" + name, 1, identity::ProcessSid()));
    }
    return pids;
}

// True for an absent file as well as an empty one. The file exists a moment before its text does,
// so waiting for the file alone would be too early.
bool ReadyFileEmpty(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    return !(in >> text) || text.empty();
}

// Compares names in exact case and without wildcards, unlike FindProcessIdsByName.
size_t Listed(const std::string& name) {
    size_t found = 0;
    for (const auto& process : standin::MachineProcesses()) {
        found += process.name == name ? 1 : 0;
    }
    return found;
}

TEST(ProcessHelpers, FindsAndKillsSimulatedProcessesByPattern) {
    const auto pids = AddSimulated("tunnelhelper.exe", 3);
    DWORD ids[8] = {};
    int count = 8;
    // The pattern matches regardless of case, and its star covers the extension.
    ASSERT_EQ(FindProcessIdsByName("TUNNELHELPER.*", ids, &count), 1);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<DWORD>(ids, ids + 3), pids);
    count = 2;
    EXPECT_EQ(FindProcessIdsByName("tunnelhelper.exe", ids, &count), 0);  // more than room
    // With too little room the count still reports all 3 matches, so a caller can come back with a
    // larger array.
    EXPECT_EQ(count, 3);
    count = 8;
    EXPECT_EQ(FindProcessIdsByName("nothing-*.exe", ids, &count), 0);
    // No match also answers 0, and the count of 0 tells it from the case of too little room.
    EXPECT_EQ(count, 0);

    EXPECT_EQ(KillProcessesByName("tunnelhelper.exe"), 1);
    EXPECT_EQ(Listed("tunnelhelper.exe"), 0u);
    EXPECT_EQ(KillProcessById(pids[0]), 0);  // gone
}

TEST(ProcessHelpers, SeventeenMatchesKillNone) {
    AddSimulated("crowd.exe", 17);
    // The answer is 1 although nothing was killed, and it is 1 without any match too. Callers who
    // need to know have to look at the list again.
    EXPECT_EQ(KillProcessesByName("crowd.exe"), 1);
    EXPECT_EQ(Listed("crowd.exe"), 17u);
    EXPECT_EQ(KillProcessesByName("no-match.exe"), 1);
}

TEST(ProcessHelpers, EnumerationReportsTheRoomItNeeds) {
    // The machine's own processes come and go between two lists; this root's stay as they are.
    ASSERT_TRUE(standin::facts::SetReplaceMachineProcesses(true));
    AddSimulated("listed.exe", 20);
    int count = 0;
    DWORD none[1] = {};
    // A count of 0 offers no room. The array is there only to pass a valid pointer, because null
    // is refused whatever the count.
    EXPECT_EQ(TunnelEnumProcessIds(none, &count), 0);
    const int needed = count;
    // More than the 20 added here, since this test's own process is listed too, as the search
    // below confirms.
    ASSERT_GT(needed, 20);
    std::vector<DWORD> ids(static_cast<size_t>(needed));  // exactly the room reported
    count = static_cast<int>(ids.size());
    ASSERT_EQ(TunnelEnumProcessIds(ids.data(), &count), 1);
    EXPECT_EQ(count, needed);
    EXPECT_NE(std::find(ids.begin(), ids.begin() + count, static_cast<DWORD>(::getpid())),
              ids.begin() + count);
    EXPECT_EQ(TunnelEnumProcessIds(nullptr, &count), 0);
}

TEST(ProcessHelpers, OldWindowsNtRoadUsesTheProcessListAndModuleNames) {
    EXPECT_EQ(IsOldWindowsNT(), 0);
    ASSERT_TRUE(standin::facts::SetOsVersion({2, 4, 0, 1381}));
    ASSERT_EQ(IsOldWindowsNT(), 1);
    // The old road lists at most 256 ids, in pid order, and the simulated ones come last: with the
    // machine's own processes listed, a busy machine would cut them off. Only this root's are listed.
    ASSERT_TRUE(standin::facts::SetReplaceMachineProcesses(true));
    const auto pids = AddSimulated("legacy.exe", 2);
    DWORD ids[4] = {};
    int count = 4;
    EXPECT_EQ(FindProcessIdsByName("legacy.exe", ids, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<DWORD>(ids, ids + 2), pids);
    // Each process's first module names its image.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids[0]);
    ASSERT_NE(process, nullptr);
    HMODULE module = nullptr;
    DWORD needed = 0;
    // There is room for one module only, which is enough because the first one names the image.
    ASSERT_TRUE(EnumProcessModules(process, &module, sizeof module, &needed));
    char path[260] = {};
    ASSERT_GT(GetModuleFileNameExA(process, module, path, sizeof path), 0u);
    EXPECT_STREQ(path, "C:\\Tools\\legacy.exe");
    CloseHandle(process);
    int listed = 2;
    DWORD some[2] = {};
    // Here a full array is a success with a shortened list, where the newer road answers 0 and
    // reports the room needed. A caller on the old road cannot tell that ids are missing.
    EXPECT_EQ(TunnelEnumProcessIds(some, &listed), 1);  // copies what fits
    EXPECT_EQ(listed, 2);
    // Both versions set in this test carry a 4 in second place; only the leading number, 1 against
    // 2, sets them apart, so the check must not go by the 4 alone.
    ASSERT_TRUE(standin::facts::SetOsVersion({1, 4, 10, 0}));  // a Windows 9x is no old NT
    EXPECT_EQ(IsOldWindowsNT(), 0);
}

TEST(ProcessHelpers, ASnapshotWithoutTheMachinesProcessesListsTheRootsOwn) {
    identity::ProcessSid();  // registers this process in the shared tables
    const auto pids = AddSimulated("own.exe", 1);
    // Takes a fresh list on each call, so it follows the switch made between the checks.
    const auto listed = [](DWORD pid) {
        const auto all = standin::MachineProcesses();
        return std::any_of(all.begin(), all.end(), [&](const standin::MachineProcess& p) { return p.pid == pid; });
    };
    ASSERT_TRUE(listed(1));  // the machine's first process
    ASSERT_TRUE(standin::facts::SetReplaceMachineProcesses(true));
    EXPECT_FALSE(listed(1));
    EXPECT_FALSE(standin::MachineProcessOf(1).has_value());
    EXPECT_TRUE(listed(static_cast<DWORD>(::getpid())));
    EXPECT_TRUE(listed(pids[0]));
    for (const auto& process : standin::MachineProcesses()) {
        EXPECT_TRUE(process.pid == static_cast<DWORD>(::getpid()) || identity::IsSimulatedPid(process.pid))
            << process.pid << " " << process.name;
    }
    // Switching back brings the machine's processes into the list again, so the setting hides them
    // without losing them.
    ASSERT_TRUE(standin::facts::SetReplaceMachineProcesses(false));
    EXPECT_TRUE(listed(1));
}

TEST(ProcessHelpers, DebugPrivilegeNeedsAnAdministrator) {
    EXPECT_EQ(SetTokenPrivilege("SeDebugPrivilege", 1), 0);  // not held: ERROR_NOT_ALL_ASSIGNED
    // Switching off a privilege that is not held succeeds, while switching it on fails.
    EXPECT_EQ(SetTokenPrivilege("SeDebugPrivilege", 0), 1);
    EXPECT_EQ(SetTokenPrivilege("SeNoSuchPrivilege", 1), 0);
    EXPECT_EQ(SetTokenPrivilege(nullptr, 1), 0);
    servicetest::ActAsSystem system;  // the process token is what counts, and it is the plain user's
    EXPECT_EQ(SetTokenPrivilege("SeDebugPrivilege", 1), 0);
}

// A real child of this test: it poses under its own executable name and waits to be killed.
TEST(ProcessHelpersChild, StaysUntilKilled) {
    // In an ordinary run the variable is absent, and the test skips itself instead of sleeping for
    // 20 seconds.
    const char* ready = std::getenv(kReadyVariable);
    if (ready == nullptr) {
        GTEST_SKIP() << "runs only as the child of KillsItsOwnRealChild";
    }
    identity::ProcessSid();  // registers this process in the shared tables
    // Must follow the registration: the parent starts searching as soon as this file has text, and
    // has to find the process in the tables by then.
    std::ofstream(ready) << ::getpid();
    // The limit keeps a child whose parent died from staying forever.
    std::this_thread::sleep_for(std::chrono::seconds(20));
    FAIL() << "was not killed";
}

TEST(ProcessHelpers, KillsItsOwnRealChild) {
    const std::string ready = standin::RootPath("child.ready", true);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The inherited entries are dropped because new ones are added below; otherwise each name
        // would appear twice and the child might read the old value.
        if (entry.rfind("TESSOLINK_ROOT=", 0) != 0 && entry.rfind("TESSOLINK_HOST_EXE=", 0) != 0) {
            env.push_back(entry);
        }
    }
    // With the same root, parent and child share the process tables, so the parent can find the
    // child by name.
    env.push_back("TESSOLINK_ROOT=" + standin::Root());
    // Gives the child the name tlchild_real.exe, which the pattern below matches and the test
    // binary's own name need not.
    env.push_back("TESSOLINK_HOST_EXE=C:\\Program Files\\Talmora\\KesvaClient\\tlchild_real.exe");
    env.push_back(std::string(kReadyVariable) + "=" + ready);
    std::vector<char*> envp;
    // The pointers are taken only once env is complete, since a growing vector could move its
    // strings and leave them dangling.
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // Limits the child to the waiting test; without the filter it would run this test as well and
    // start children of its own.
    std::string filter = "--gtest_filter=ProcessHelpersChild.StaysUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    ASSERT_TRUE(servicetest::Eventually([&] { return !ReadyFileEmpty(ready); }));

    DWORD ids[4] = {};
    int count = 4;
    ASSERT_EQ(FindProcessIdsByName("tlchild_*.exe", ids, &count), 1);
    ASSERT_EQ(count, 1);
    // The id found by name is the real pid that posix_spawn returned, so the kill below hits the
    // child itself.
    EXPECT_EQ(ids[0], static_cast<DWORD>(child));
    EXPECT_EQ(KillProcessById(ids[0]), 1);
    int status = 0;
    // Collects the ended child so that it does not stay behind as a zombie, and gets the status
    // that tells death by a signal from a normal exit after the 20 seconds.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
}

}  // namespace
