/*
 * Exercises the in-process tables of users, processes and sessions that the simulated Windows
 * identity calls answer from. Records go in through the control functions and come back through
 * the standin::identity queries or through Win32 calls such as ProcessIdToSessionId. The tables
 * are shared state, and the tests do not themselves take back the users, sessions or system root
 * they set, so expectations about an unknown SID or the current console depend on what ran before
 * in the same process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process.h"
#include "platform/win32/token.h"

namespace {

using standin::identity::Role;
namespace control = standin::identity::control;

constexpr const char* kTestSid = "S-1-5-21-1000-1000-1000-1001";
constexpr const char* kOtherSid = "S-1-5-21-1000-1000-1000-1002";

TEST(IdentityTables, TheTestSidIsADefaultNonAdministratorUserMadeOnFirstUse) {
    EXPECT_EQ(standin::identity::ProcessSid(), kTestSid);
    EXPECT_TRUE(standin::identity::IsKnownUser(kTestSid));
    standin::identity::UserRecord user = standin::identity::UserOf(kTestSid);
    // The expected name ends in the last part of the SID, 1001.
    EXPECT_EQ(user.name, "user1001");
    EXPECT_EQ(user.role, Role::User);
    EXPECT_FALSE(standin::identity::IsAdministrator(kTestSid));
    EXPECT_EQ(standin::identity::ProcessSession(), 1u);
}

TEST(IdentityTables, RolesFollowTheWellKnownSidsAndTheTable) {
    EXPECT_EQ(standin::identity::UserOf("S-1-5-18").role, Role::System);
    EXPECT_EQ(standin::identity::UserOf("S-1-5-7").role, Role::Anonymous);
    // No user is added for these two SIDs, so the role has to come from the last part: 500 is the
    // built-in administrator and 501 the built-in guest on Windows.
    EXPECT_EQ(standin::identity::UserOf("S-1-5-21-7-7-7-500").role, Role::Administrator);
    EXPECT_EQ(standin::identity::UserOf("S-1-5-21-7-7-7-501").role, Role::Guest);
    // This holds only while nothing has added kOtherSid yet, and it is what makes the checks after
    // AddUser meaningful.
    EXPECT_FALSE(standin::identity::IsKnownUser(kOtherSid));
    ASSERT_TRUE(control::AddUser(kOtherSid, "alice", Role::Administrator));
    EXPECT_TRUE(standin::identity::IsKnownUser(kOtherSid));
    EXPECT_EQ(standin::identity::UserOf(kOtherSid).name, "alice");
    EXPECT_TRUE(standin::identity::IsAdministrator(kOtherSid));
    EXPECT_FALSE(control::AddUser("not-a-sid", "x", Role::User));
}

TEST(IdentityTables, PrincipalsCarryTheGroupsOfTheRole) {
    // Resolves the two-letter alias to a full SID and looks for it among the principals, so the
    // test states membership in SDDL terms.
    auto has = [](const std::string& sid, const char* alias) {
        for (const auto& principal : standin::identity::PrincipalsOf(sid)) {
            if (principal == standin::security::WellKnown(alias)) return true;
        }
        return false;
    };
    EXPECT_TRUE(has(kTestSid, "BU"));
    EXPECT_TRUE(has(kTestSid, "WD"));
    EXPECT_FALSE(has(kTestSid, "BA"));
    EXPECT_TRUE(has("S-1-5-18", "SY"));
    EXPECT_TRUE(has("S-1-5-18", "BA"));
    EXPECT_TRUE(has("S-1-5-21-7-7-7-501", "BG"));
    // A guest is put in BG instead of BU, not in both, so an ACE for BU does not reach it.
    EXPECT_FALSE(has("S-1-5-21-7-7-7-501", "BU"));
    EXPECT_TRUE(has("S-1-5-7", "AN"));
    // The anonymous identity is left out of WD, so an ACE for WD alone gives it nothing.
    EXPECT_FALSE(has("S-1-5-7", "WD"));
}

TEST(IdentityTables, SimulatedProcessesGetIdsAboveThePidMaximum) {
    DWORD first = control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 1, kTestSid);
    // The same name, path, session and user make a second process, not a duplicate: the new id is
    // higher than the first.
    DWORD second = control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 1, kTestSid);
    ASSERT_NE(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_TRUE(standin::identity::IsSimulatedPid(first));
    // Windows process ids are multiples of four, and the generated ids keep to that.
    EXPECT_EQ(first % 4, 0u);
    EXPECT_EQ(control::AddProcess("x.exe", "", 1, kTestSid, static_cast<DWORD>(getpid())), 0u)
        << "an explicit pid that could name a real process is refused";
    std::optional<standin::identity::ProcessRecord> found = standin::identity::FindProcess(first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "explorer.exe");
    EXPECT_EQ(found->userSid, kTestSid);
    EXPECT_TRUE(control::RemoveProcess(first));
    EXPECT_FALSE(standin::identity::FindProcess(first));
}

TEST(IdentityTables, ThisProcessIsRegisteredUnderItsHostName) {
    std::optional<standin::identity::ProcessRecord> self = standin::identity::FindProcess(static_cast<DWORD>(getpid()));
    ASSERT_TRUE(self);
    // Both expected strings contain the name of the test program, so renaming the binary means
    // changing them too.
    EXPECT_EQ(self->name, "identity_tests.exe");
    EXPECT_EQ(self->imagePath, "C:\\Program Files\\Talmora\\KesvaClient\\identity_tests.exe");
    bool listed = false;
    for (const auto& process : standin::identity::ListProcesses()) listed |= process.pid == static_cast<DWORD>(getpid());
    EXPECT_TRUE(listed);
}

TEST(IdentityTables, SessionsAndTheConsole) {
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u);
    // Passing true makes session 2 the console and takes that role away from session 1, so at most
    // one of the two holds it.
    ASSERT_TRUE(control::AddSession(2, kOtherSid, true));
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), 2u);
    ASSERT_TRUE(standin::identity::FindSession(1));
    EXPECT_FALSE(standin::identity::FindSession(1)->console);
    EXPECT_EQ(standin::identity::FindSession(2)->userSid, kOtherSid);
    DWORD pid = control::AddProcess("app.exe", "C:\\app.exe", 2, kOtherSid);
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(pid, &session));
    EXPECT_EQ(session, 2u);
    // Clearing the last error first proves that the code read below was set by the failing call
    // and is not left from an earlier one.
    SetLastError(0);
    // Adding 4000 keeps the id a multiple of four, so it is refused because no such process
    // exists, not because of its form.
    EXPECT_FALSE(ProcessIdToSessionId(pid + 4000, &session));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(IdentityTables, TheWindowsFolderIsASetting) {
    WCHAR buffer[64];
    // On success the result counts characters without the terminator, 10 for C:\Windows. When the
    // buffer is too small it is the room needed, 11.
    EXPECT_EQ(GetWindowsDirectoryW(buffer, 64), 10u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
    EXPECT_EQ(GetWindowsDirectoryW(buffer, 5), 11u) << "too small: the size needed, terminator included";
    ASSERT_TRUE(control::SetSystemRoot("D:\\WinNT"));
    // The other directory call reads the same setting, and D:\WinNT is 8 characters long.
    EXPECT_EQ(GetSystemWindowsDirectoryW(buffer, 64), 8u);
    EXPECT_EQ(std::u16string(buffer), u"D:\\WinNT");
}

}  // namespace
