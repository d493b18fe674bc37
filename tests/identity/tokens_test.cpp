/*
 * Follows identities through handles: a process or a user gives a token, a token can be
 * impersonated by a thread, and the thread's identity then decides which processes it may open.
 * Rights are fixed when a handle is opened, and several tests open one with too few rights to see
 * the later call refused. Impersonation is per-thread state that outlives the handle calls, so
 * tests that start it also end it. Two suite helpers, the process search and the SID text
 * conversion, are tested along with it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/suite/utilsdll/process_lookup.h"
#include "platform/suite/utilsdll/sid_text.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process.h"
#include "platform/win32/token.h"

namespace {

namespace control = standin::identity::control;

constexpr const char* kTestSid = "S-1-5-21-1000-1000-1000-1001";
constexpr const char* kOtherSid = "S-1-5-21-1000-1000-1000-1002";

// The failure texts can never equal a SID, so a mismatch in a test also tells which of the two
// calls failed.
std::u16string TokenUserText(HANDLE token) {
    // TOKEN_USER holds a pointer, hence the alignment. The SID it points to is stored behind it in
    // this same buffer, so it has to be converted before the function returns.
    alignas(8) BYTE buffer[1024];
    DWORD length = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) return u"(failed)";
    WCHAR text[128];
    DWORD size = 128;
    if (!get_textual_sidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, text, &size)) return u"(no text)";
    return text;
}

TEST(Tokens, TheProcessTokenNamesTheProcessUser) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(TokenUserText(token), u"S-1-5-21-1000-1000-1000-1001");
    EXPECT_TRUE(CloseHandle(token));
}

TEST(Tokens, TokenUserNeedsRoomForTheRecordAndTheSid) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    BYTE small[8];
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, small, sizeof small, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The SID takes 8 bytes plus 4 for each of its five sub-authorities (21, 1000, 1000, 1000,
    // 1001), which is 28 bytes on top of the record.
    EXPECT_EQ(needed, sizeof(TOKEN_USER) + 8 + 5 * 4);
    CloseHandle(token);

    // This time the buffer is large enough, so only the missing TOKEN_QUERY right can make the
    // call fail.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &token));
    BYTE buffer[256];
    SetLastError(0);
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed)) << "no TOKEN_QUERY";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(token);
}

TEST(Tokens, AnotherUsersProcessOpensOnlyForAdministrators) {
    DWORD own = control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 1, kTestSid);
    DWORD other = control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 1, kOtherSid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, own);
    ASSERT_NE(process, nullptr);
    CloseHandle(process);
    SetLastError(0);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, other), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    // An id that names no process gives a different error from a process that exists but belongs
    // to someone else.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, other + 400), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE system = control::CreateUserToken("S-1-5-18");
    // OpenProcess judges by the calling thread's identity, so the process refused above opens once
    // the thread acts as S-1-5-18.
    ASSERT_TRUE(ImpersonateLoggedOnUser(system));
    process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, other);
    ASSERT_NE(process, nullptr);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(process, TOKEN_QUERY | TOKEN_DUPLICATE, &token));
    EXPECT_EQ(TokenUserText(token), u"S-1-5-21-1000-1000-1000-1002");
    // Without this the thread would keep acting as S-1-5-18 after the test. The handles already
    // open stay usable and are closed under the original identity.
    RevertToSelf();
    CloseHandle(token);
    CloseHandle(process);
    CloseHandle(system);
}

TEST(Tokens, ImpersonationIsPerThreadAndDoesNotNest) {
    HANDLE alice = control::CreateUserToken(kOtherSid);
    HANDLE system = control::CreateUserToken("S-1-5-18");
    ASSERT_TRUE(ImpersonateLoggedOnUser(alice));
    EXPECT_EQ(standin::identity::ThreadSid(), kOtherSid);
    std::string seenByAnotherThread;
    // The new thread runs while this one impersonates and still sees the process user. Joining at
    // once makes the string ready to read.
    std::thread([&] { seenByAnotherThread = standin::identity::ThreadSid(); }).join();
    EXPECT_EQ(seenByAnotherThread, kTestSid);
    // The second call replaces the first identity, so the single revert below leads to the process
    // user and not back to kOtherSid.
    ASSERT_TRUE(ImpersonateLoggedOnUser(system));
    EXPECT_EQ(standin::identity::ThreadSid(), "S-1-5-18");
    ASSERT_TRUE(RevertToSelf());
    EXPECT_EQ(standin::identity::ThreadSid(), kTestSid) << "one revert ends it: there is no stack";
    EXPECT_FALSE(standin::identity::ThreadIsImpersonating());
    CloseHandle(alice);
    CloseHandle(system);
}

TEST(Tokens, ImpersonationNeedsQueryAndDuplicateRights) {
    HANDLE token = nullptr;
    // The token has TOKEN_QUERY but lacks TOKEN_DUPLICATE, and impersonation needs both.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    SetLastError(0);
    EXPECT_FALSE(ImpersonateLoggedOnUser(token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(token);
    SetLastError(0);
    EXPECT_FALSE(ImpersonateLoggedOnUser(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Tokens, ImagePathsOfProcesses) {
    DWORD pid = control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 1, kTestSid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr);
    WCHAR path[64];
    DWORD size = 64;
    ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, path, &size));
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\explorer.exe");
    // On success size becomes the length without the terminator, and the path is 23 characters
    // long. That makes 23 exactly one too few as room for the next call.
    EXPECT_EQ(size, 23u);
    size = 23;
    SetLastError(0);
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, path, &size)) << "no room for the terminator";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    CloseHandle(process);
    process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    // Ample room again, so the refusal comes from the handle, which was opened with
    // PROCESS_TERMINATE only.
    size = 64;
    SetLastError(0);
    EXPECT_FALSE(QueryFullProcessImageNameW(process, 0, path, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(process);
}

TEST(SuiteUtilities, FindProcessCountsEveryMatchButStoresOnlyWhatFits) {
    DWORD a = control::AddProcess("Explorer.EXE", "C:\\Windows\\explorer.exe", 1, kTestSid);
    DWORD b = control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 1, kOtherSid);
    control::AddProcess("notepad.exe", "C:\\Windows\\notepad.exe", 1, kTestSid);
    DWORD ids[1] = {0};
    // The return value counts matches, not stored ids, so a caller can see that its array was too
    // small. The count is exact, so no explorer.exe from another test may be in the table.
    EXPECT_EQ(ps_find_process("explorer.exe", ids, 1), 2);
    EXPECT_EQ(ids[0], a);
    DWORD both[16] = {0};
    EXPECT_EQ(ps_find_process("EXPLORER.exe", both, 16), 2);
    EXPECT_EQ(both[1], b);
    EXPECT_EQ(ps_find_process("missing.exe", both, 16), 0);
    // Null arguments give -1, which keeps them apart from a search that finds nothing and returns
    // 0.
    EXPECT_EQ(ps_find_process(nullptr, both, 16), -1);
    EXPECT_EQ(ps_find_process("explorer.exe", nullptr, 16), -1);
}

TEST(SuiteUtilities, TextualSidNeedsRoomForTheTerminator) {
    std::vector<uint8_t> sid = standin::security::Sid::Parse("S-1-5-18")->ToBytes();
    WCHAR text[9];
    // S-1-5-18 has 8 characters and needs 9 with the terminator.
    DWORD size = 8;
    SetLastError(0);
    EXPECT_FALSE(get_textual_sidW(sid.data(), text, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 9u);
    // The failed call stored the needed 9 in size, and this call passes it on as the room
    // available.
    ASSERT_TRUE(get_textual_sidW(sid.data(), text, &size));
    EXPECT_EQ(std::u16string(text), u"S-1-5-18");
    // A binary SID starts with its revision, which must be 1, so the leading 2 is refused.
    uint8_t bad[8] = {2, 1, 0, 0, 0, 0, 0, 5};
    size = 9;
    SetLastError(0);
    EXPECT_FALSE(get_textual_sidW(bad, text, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
}

}  // namespace

namespace {

TEST(Tokens, AnInterruptedImpersonationCanBeRestored) {
    HANDLE saved = nullptr;
    SetLastError(0);
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &saved));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN)) << "nobody impersonated";
    HANDLE alice = standin::identity::control::CreateUserToken("S-1-5-21-1000-1000-1000-1002");
    HANDLE system = standin::identity::control::CreateUserToken("S-1-5-18");
    ASSERT_TRUE(ImpersonateLoggedOnUser(alice));
    // The saved handle keeps the first identity reachable after the next impersonation has
    // replaced it on the thread. TOKEN_IMPERSONATE is requested because SetThreadToken needs it.
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &saved));
    ASSERT_TRUE(ImpersonateLoggedOnUser(system));
    // A null thread means the calling one. With a null token, as further down, the call ends the
    // impersonation.
    ASSERT_TRUE(SetThreadToken(nullptr, saved));
    EXPECT_EQ(standin::identity::ThreadSid(), "S-1-5-21-1000-1000-1000-1002");
    ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
    EXPECT_FALSE(standin::identity::ThreadIsImpersonating());
    HANDLE queryOnly = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &queryOnly));
    SetLastError(0);
    // Here the token is valid but was opened without TOKEN_IMPERSONATE.
    EXPECT_FALSE(SetThreadToken(nullptr, queryOnly));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    for (HANDLE handle : {saved, alice, system, queryOnly}) CloseHandle(handle);
}

}  // namespace
