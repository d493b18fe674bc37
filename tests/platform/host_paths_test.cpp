// The host executable's name, the per-user folder and the debugger channel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win32/debug_output.h"
#include "platform/win32/errors.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/module_name.h"
#include "platform/win32/paths.h"
#include "platform/win32/unicode.h"
#include "tests/support/test_environment.h"

namespace {

TEST(ModuleName, TheNullModuleIsTheHostExecutableNamedByTheEnvironment) {
    WCHAR buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::u16string expected = standin::Utf8ToUtf16(testenv::HostExePath());
    // The returned length leaves out the terminator, which is checked separately right after it.
    EXPECT_EQ(std::u16string(buffer, length), expected);
    EXPECT_EQ(buffer[length], 0);

    char narrow[MAX_PATH];
    length = GetModuleFileNameA(nullptr, narrow, MAX_PATH);
    EXPECT_EQ(std::string(narrow, length), testenv::HostExePath());

    SetLastError(0);
    // Only the null module has a name here; another handle gives a length of 0 and
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleName, ALongPathIsCutAsWindowsCutsIt) {
    standin::SetHostExecutablePath(u"C:\\Program Files\\Talmora\\KesvaClient\\K\u00E9svaTray.EXE");
    WCHAR wide[10];
    SetLastError(0);
    // Ten units hold nine characters, "C:\\Progra", and the terminator. The result is the buffer
    // size and not the length 9, so a caller recognises a cut by a result equal to the size it
    // passed.
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 10), 10u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(wide), u"C:\\Progra");

    // "...\K\xC3\xA9" : a cut inside the two-byte character keeps it whole or leaves it out.
    std::string full = standin::Utf16ToUtf8(standin::HostExecutablePath());
    size_t accent = full.find("\xC3\xA9");
    // This leaves room for accent + 1 bytes and a terminator, so only the first of the character's
    // two bytes would fit. The text must end before it, while the result is still the full buffer
    // size.
    std::vector<char> narrow(accent + 2);
    EXPECT_EQ(GetModuleFileNameA(nullptr, narrow.data(), static_cast<DWORD>(narrow.size())), narrow.size());
    EXPECT_EQ(std::string(narrow.data()), full.substr(0, accent));
    // With no room even for a terminator nothing is written, and the result is 0.
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(KnownFolders, LocalAppDataIsTheProfileFolderOfTheProcessIdentity) {
    // The profile folder is named after the SID of the process identity, not after a user name.
    const std::u16string expected = u"C:\\Users\\S-1-5-21-1000-1000-1000-1001\\AppData\\Local";
    PWSTR path = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
    EXPECT_EQ(std::u16string(path), expected);
    // The caller owns the returned string and frees it. The pointer keeps its old value until the
    // failing call below.
    CoTaskMemFree(path);

    WCHAR buffer[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
    EXPECT_EQ(std::u16string(buffer), expected);

    struct stat info {};
    // Asking for the folder is enough to have it: the test does not create it itself, yet it
    // exists on disk.
    EXPECT_EQ(stat(standin::HostPath(expected).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    const KNOWNFOLDERID other = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
    EXPECT_EQ(SHGetKnownFolderPath(other, 0, nullptr, &path), E_INVALIDARG);
    // path still held the address freed above, so null proves that a failing call resets it.
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x001A, nullptr, 0, buffer), E_INVALIDARG);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"C:\\ProgramData");
}

TEST(DebugOutput, TextsAreCapturedInOrder) {
    // The record is shared by the whole program, so it is emptied before its texts are counted.
    standin::debug_output::Clear();
    OutputDebugStringA("first\r\n");
    OutputDebugStringW(u"zweite \u00FC\r\n");
    // A null text is accepted and adds no entry, which leaves two texts from three calls.
    OutputDebugStringA(nullptr);
    std::vector<std::string> texts = standin::debug_output::Captured();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "first\r\n");
    EXPECT_EQ(texts[1], "zweite \xC3\xBC\r\n");
    EXPECT_EQ(standin::debug_output::CapturedText(), "first\r\nzweite \xC3\xBC\r\n");
    standin::debug_output::Clear();
    EXPECT_TRUE(standin::debug_output::Captured().empty());
}

TEST(DebugOutput, TheSettingAlsoCopiesTextsToStandardError) {
    EXPECT_FALSE(standin::debug_output::CopiesToStandardError());  // the setting is off in tests
    testing::internal::CaptureStderr();
    // Sent before the switch is turned on, so it reaches the record but not standard error. The
    // record takes both texts, whatever the setting.
    OutputDebugStringA("hidden\r\n");
    standin::debug_output::SetCopyToStandardError(true);
    OutputDebugStringW(u"shown \u00FC\r\n");
    // Turned off again before the checks, because the setting outlives this test.
    standin::debug_output::SetCopyToStandardError(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown \xC3\xBC\r\n");
    EXPECT_EQ(standin::debug_output::CapturedText(), "hidden\r\nshown \xC3\xBC\r\n");
    standin::debug_output::Clear();
}

}  // namespace
