/*
 * Checks how the logged-on user's SID is derived from running explorer.exe processes, with users,
 * processes and sessions set up through the identity control functions. The fixture adds two users
 * but no process; the tests then add shells to numbered sessions and ask as SYSTEM or as a plain
 * user. Under SYSTEM, one session with a genuine shell gives its user, while no such session or
 * two of them give no answer.
 */
#include <gtest/gtest.h>

#include "platform/win32/identity.h"
#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::ActAs;
using standin::identity::Role;
namespace control = standin::identity::control;

constexpr const char* kAlice = "S-1-5-21-1000-1000-1000-1002";
constexpr const char* kMallory = "S-1-5-21-1000-1000-1000-1666";
constexpr const char* kShell = "C:\\Windows\\explorer.exe";

// Turns a refusal into "(none)" so that results compare as plain strings. The capacity counts
// characters and must not exceed the buffer's 64.
std::u16string LoggedOnSid(DWORD capacity = 64) {
    WCHAR sid[64] = {u'?', 0};
    return GetLoggedOnUserSid(sid, capacity) ? std::u16string(sid) : std::u16string(u"(none)");
}

class LoggedOnUser : public testing::Test {
protected:
    void SetUp() override {
        control::AddUser(kAlice, "alice", Role::User);
        control::AddUser(kMallory, "mallory", Role::User);
    }
};

TEST_F(LoggedOnUser, TheUserOfTheOneShellSession) {
    EXPECT_EQ(LoggedOnSid(), u"(none)") << "no shell runs";
    control::AddProcess("explorer.exe", kShell, 1, kAlice);
    ActAs system(standin::identity::kSystemSid, Role::System);
    EXPECT_EQ(LoggedOnSid(), u"S-1-5-21-1000-1000-1000-1002");
    // The SID has 28 characters, so 29 is the smallest capacity that works.
    EXPECT_EQ(LoggedOnSid(28), u"(none)") << "no room for the terminator";
    EXPECT_EQ(standin::identity::ThreadSid(), standin::identity::kSystemSid)
        << "the retry under the shell user's token gives the caller its own impersonation back";
    char narrow[64];
    ASSERT_EQ(GetLoggedOnUserSidA(narrow, sizeof narrow), 1);
    EXPECT_STREQ(narrow, "S-1-5-21-1000-1000-1000-1002");
}

TEST_F(LoggedOnUser, AProcessMerelyNamedExplorerIsNotTheShell) {
    ActAs system(standin::identity::kSystemSid, Role::System);
    // Only the name matches here; the path is not that of the Windows directory.
    control::AddProcess("explorer.exe", "C:\\Users\\mallory\\Downloads\\explorer.exe", 1, kMallory);
    EXPECT_EQ(LoggedOnSid(), u"(none)");
    control::AddProcess("explorer.exe", kShell, 1, kAlice);
    control::AddProcess("explorer.exe", "C:\\Users\\mallory\\explorer.exe", 2, kMallory);
    EXPECT_EQ(LoggedOnSid(), u"S-1-5-21-1000-1000-1000-1002") << "the impostor's session does not count either";
}

TEST_F(LoggedOnUser, ShellsInTwoSessionsGiveNoAnswer) {
    ActAs system(standin::identity::kSystemSid, Role::System);
    control::AddProcess("explorer.exe", kShell, 1, kAlice);
    // The path is compared without regard to case, and both shells lie in session 1, so sessions
    // are counted rather than processes.
    control::AddProcess("explorer.exe", "c:\\windows\\EXPLORER.EXE", 1, kAlice);
    EXPECT_EQ(LoggedOnSid(), u"S-1-5-21-1000-1000-1000-1002") << "two shells of one session";
    control::AddProcess("explorer.exe", kShell, 2, kMallory);
    EXPECT_EQ(LoggedOnSid(), u"(none)");
}

TEST_F(LoggedOnUser, APlainUserCannotReadAnotherUsersShell) {
    control::AddProcess("explorer.exe", kShell, 1, kAlice);
    EXPECT_EQ(LoggedOnSid(), u"(none)") << "the process is not open to user1001";
    // Alice's unreadable shell is still in the same session, yet it does not block the answer from
    // the caller's own.
    control::AddProcess("explorer.exe", kShell, 1, regutil_test::kProcessSid);
    EXPECT_EQ(LoggedOnSid(), u"S-1-5-21-1000-1000-1000-1001") << "the last shell, its own";
    EXPECT_FALSE(standin::identity::ThreadIsImpersonating()) << "no impersonation left behind";
}

}  // namespace
