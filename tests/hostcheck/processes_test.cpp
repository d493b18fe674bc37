// Process lists and image paths over simulated processes of the identity tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/win32/clock.h"
#include "platform/win32/environment.h"
#include "platform/win32/errors.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/toolhelp.h"
#include "tests/hostcheck/machine_profile.h"

namespace {

namespace control = standin::identity::control;

// Adds simulated processes and asks the process functions about them: finding ids by name pattern,
// listing ids, turning an id into its image path, and ending processes by path or id. AddProcess
// returns the id that the later calls need, and ImagePath wraps the path call so that its text can
// be compared directly. In the searches one count goes in as the room and comes out as the number
// of matches, so it is set again before each call. Some tests first change the system root, the
// clock or the outcome of module snapshots, because the path call depends on them.
DWORD AddProcess(const std::string& name, const std::string& imagePath) {
    const DWORD pid = control::AddProcess(name, imagePath, 1, standin::identity::ProcessSid());
    EXPECT_NE(pid, 0u) << name;
    return pid;
}

// The buffer starts zeroed, so the text is empty if the call fails without writing. Its 260
// characters leave 259 for the path.
std::string ImagePath(DWORD pid, int* result = nullptr) {
    char out[260] = {};
    const int found = GetProcessImagePath(pid, out);
    if (result != nullptr) *result = found;
    return out;
}

TEST(FindProcessesByName, MatchesImageNamesWithPatterns) {
    const DWORD first = AddProcess("SecureAgent.exe", "C:\\Apps\\SecureAgent.exe");
    const DWORD second = AddProcess("secureagent.EXE", "C:\\Other\\secureagent.EXE");
    AddProcess("agent.exe", "C:\\Apps\\agent.exe");

    DWORD ids[8] = {};
    int count = 8;
    // Case is ignored, so both spellings of the name match, while "agent.exe" lacks the front
    // part. The ids come back in the order the processes were added.
    ASSERT_EQ(FindProcessesByName("secure*.exe", ids, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<DWORD>(ids, ids + 2), (std::vector<DWORD>{first, second}));

    count = 8;
    EXPECT_EQ(FindProcessesByName("absent-*.exe", ids, &count), 0);
    EXPECT_EQ(count, 0);

    count = 1;  // more matches than room: the count still says how many there are
    EXPECT_EQ(FindProcessesByName("*agent.exe", ids, &count), 0);
    EXPECT_EQ(count, 3);
    // The room that exists is still filled although the call returns 0.
    EXPECT_EQ(ids[0], first);

    count = 8;
    // A null name gives no matches, and the count is cleared rather than left at 8.
    EXPECT_EQ(FindProcessesByName(nullptr, ids, &count), 0);
    EXPECT_EQ(count, 0);
}

// A caller with kProcessRoom entries must read the count after a 0: here it is 300, and for no
// match it would be 0.
TEST(FindProcessesByName, ThreeHundredMatchesInRoomForTwoHundredFiftySix) {
    for (int i = 0; i < 300; ++i) AddProcess("worker" + std::to_string(i) + ".exe", "C:\\Apps\\worker.exe");
    std::vector<DWORD> ids(tessolink::hostcheck::kProcessRoom);
    int count = tessolink::hostcheck::kProcessRoom;
    EXPECT_EQ(FindProcessesByName("worker*.exe", ids.data(), &count), 0);
    EXPECT_EQ(count, 300);
}

TEST(EnumProcessIds, ListsEveryProcessOrNoneWhenShort) {
    const DWORD simulated = AddProcess("listed.exe", "C:\\Apps\\listed.exe");
    // Large because the list also holds the machine's own processes.
    std::vector<DWORD> ids(4096);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(EnumProcessIds(ids.data(), &count), 1);
    // Cuts off the unused zero entries before the search.
    ids.resize(static_cast<size_t>(count));
    EXPECT_NE(std::find(ids.begin(), ids.end(), simulated), ids.end());

    count = 1;  // the machine's own processes come and go, but there is more than one
    EXPECT_EQ(EnumProcessIds(ids.data(), &count), 0);
    EXPECT_GT(count, 1);
}

TEST(GetProcessImagePath, RewritesNativeForms) {
    // A root other than the usual one shows that the path is really taken from the system root.
    ASSERT_TRUE(control::SetSystemRoot("D:\\WinRoot"));
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Apps\\plain.exe", "C:\\Apps\\plain.exe"},
        {"\\??\\C:\\Apps\\native.exe", "C:\\Apps\\native.exe"},
        {"\\SystemRoot\\System32\\svc.exe", "D:\\WinRoot\\System32\\svc.exe"},
        {"\\systemroot\\System32\\svc.exe", "D:\\WinRoot\\System32\\svc.exe"},
        {"\\Device\\HarddiskVolume2\\x.exe", "\\Device\\HarddiskVolume2\\x.exe"},
    };
    for (const Case& c : cases) {
        int found = 0;
        EXPECT_EQ(ImagePath(AddProcess("p.exe", c.stored), &found), c.expected) << c.stored;
        EXPECT_EQ(found, 1) << c.stored;
    }
}

TEST(GetProcessImagePath, ALongSystemRootNeverOverrunsThePath) {
    const std::string root = "C:\\" + std::string(60, 'r');  // 63 characters: the longest taken
    ASSERT_TRUE(SetEnvironmentVariableA("SystemRoot", root.c_str()));
    // With the slash and ".exe" this is 245 characters. Together with the 63 of the root that
    // makes 308, so the result is cut to 259.
    const std::string rest = "\\" + std::string(240, 'x') + ".exe";
    EXPECT_EQ(ImagePath(AddProcess("long.exe", "\\SystemRoot" + rest)), (root + rest).substr(0, 259));

    // One character more makes 64. The root is then replaced by nothing, which leaves "\a.exe".
    ASSERT_TRUE(SetEnvironmentVariableA("SystemRoot", (root + "r").c_str()));  // too long: left out
    EXPECT_EQ(ImagePath(AddProcess("long.exe", "\\SystemRoot\\a.exe")), "\\a.exe");
}

TEST(GetProcessImagePath, ShortNamesComeBackLong) {
    // The file must exist, since the long names can be found only from the real folders on disk.
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Program Files\\Long Folder Name\\tool.exe"));
    EXPECT_EQ(ImagePath(AddProcess("tool.exe", "C:\\PROGRA~1\\LONGFO~1\\tool.exe")),
              "C:\\Program Files\\Long Folder Name\\tool.exe");
}

TEST(GetProcessImagePath, RetriesOnceWhileTheSystemIsShortOfMemory) {
    standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
    const DWORD pid = AddProcess("starting.exe", "C:\\Apps\\starting.exe");
    const int64_t before = standin::clock::Now();
    // Just the first snapshot fails, so the second try succeeds, after a pause of at least 200 ms
    // on the simulated clock.
    standin::toolhelp::FailModuleSnapshots(ERROR_NOT_ENOUGH_MEMORY, 1);
    EXPECT_EQ(ImagePath(pid), "C:\\Apps\\starting.exe");
    EXPECT_GE(standin::clock::Now() - before, 200 * standin::clock::kTicksPerMs);

    int found = -1;
    // Two failures use up both tries, and the call gives up with 0 and an empty path.
    standin::toolhelp::FailModuleSnapshots(ERROR_NOT_ENOUGH_MEMORY, 2);
    EXPECT_EQ(ImagePath(pid, &found), "");
    EXPECT_EQ(found, 0);

    // Only one failure is set, so a second try would have succeeded; the 0 proves that there was
    // none.
    standin::toolhelp::FailModuleSnapshots(ERROR_ACCESS_DENIED, 1);  // no second try for other errors
    EXPECT_EQ(ImagePath(pid, &found), "");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(ImagePath(pid), "C:\\Apps\\starting.exe");
}

TEST(GetProcessImagePath, UnknownProcessesAndTheWideTwin) {
    int found = -1;
    EXPECT_EQ(ImagePath(0, &found), "");
    EXPECT_EQ(found, 0);
    // The process exists but has no image path, which gives the same result as an unknown id.
    const DWORD unknown = AddProcess("gone.exe", "");
    EXPECT_EQ(ImagePath(unknown, &found), "");
    EXPECT_EQ(found, 0);

    const DWORD pid = AddProcess("wide.exe", "\\??\\C:\\Apps\\wide.exe");
    WCHAR wide[260] = {};
    ASSERT_EQ(GetProcessImagePathW(pid, wide), 1);
    EXPECT_EQ(std::u16string(wide), u"C:\\Apps\\wide.exe");
    // The stored native form is rewritten before comparing, and case is ignored.
    EXPECT_EQ(FindProcessIdByPathW(u"c:\\apps\\WIDE.exe"), pid);
    EXPECT_EQ(FindProcessIdByPathW(u"C:\\Apps\\none.exe"), 0u);
}

TEST(HostCheckProcesses, ExplorerAndTermination) {
    const DWORD explorer = AddProcess("explorer.exe", "C:\\Windows\\explorer.exe");
    // Has the right name in the wrong folder: the explorer test goes by the full path, not by the
    // name.
    const DWORD other = AddProcess("explorer.exe", "C:\\Temp\\explorer.exe");
    EXPECT_EQ(IsExplorerProcess(explorer), 1);
    EXPECT_EQ(IsExplorerProcess(other), 0);
    EXPECT_EQ(IsExplorerProcess(0), 0);

    const DWORD victim = AddProcess("victim.exe", "C:\\Apps\\victim.exe");
    const DWORD bystander = AddProcess("bystander.exe", "C:\\Apps\\bystander.exe");
    // The path search looks at the first 128 processes only, so a busy machine hides the victim.
    if (standin::MachineProcesses().size() < 120) {
        EXPECT_EQ(TerminateProcessesByPath("c:\\apps\\VICTIM.exe"), 1);
        EXPECT_FALSE(standin::identity::FindProcess(victim).has_value());
        EXPECT_TRUE(standin::identity::FindProcess(bystander).has_value());
    }
    // Stands outside the size condition because ending a process by id needs no search.
    EXPECT_EQ(TerminateProcessById(bystander), 1);
    EXPECT_FALSE(standin::identity::FindProcess(bystander).has_value());
    // The process is already gone, so a second attempt reports 0.
    EXPECT_EQ(TerminateProcessById(bystander), 0);
}

TEST(DebugPrivilege, SwitchesAsThePlainUserMay) {
    // The plain test user does not hold the privilege; the adjustment call itself still succeeds.
    EXPECT_EQ(DebugPrivilegeOn(), 1);
    // These functions report whether the call succeeded, so a caller cannot take 1 as proof that
    // the privilege is now held.
    EXPECT_EQ(DebugPrivilegeOff(), 1);
    EXPECT_EQ(EnableDebugPrivilegeFull(), 1);
}

}  // namespace
