// Environment expansion, long paths and file versions against the mapped drives and the facts' table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/win32/environment.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_version.h"
#include "platform/win32/long_path.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/unicode.h"
#include "platform/suite/utilsdll/version_info.h"
#include "tests/hostcheck/machine_profile.h"

namespace {

// Prepares files on the mapped drives, environment variables and a version table, then checks how
// the library expands variables, lengthens short paths and reads file versions. A common concern
// is the caller's buffer on failure: it must keep its old content, so the tests fill it
// beforehand. Version lookups need both the table entry and the file itself, so the files are made
// before the lookups.
TEST(ExpandEnvironmentStrings, NamesFromTheStandInsKeepUndefinedOnesAndFailWhenShort) {
    ASSERT_TRUE(SetEnvironmentVariableA("HcVendor", "Talmora"));
    const std::string localAppData = standin::Utf16ToUtf8(standin::LocalAppDataPath());
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"%SystemRoot%\\notepad.exe", "C:\\Windows\\notepad.exe"},
        {"%systemroot%\\notepad.exe", "C:\\Windows\\notepad.exe"},
        {"%LOCALAPPDATA%\\x", localAppData + "\\x"},
        {"%ProgramFiles%\\%HCVENDOR%", "C:\\Program Files\\Talmora"},
        {"%Undefined%\\x", "%Undefined%\\x"},
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"a%HcVendor%b%", "aTalmorab%"},
    };
    for (const Case& c : cases) {
        char out[260] = {};
        // The result counts the terminator: "aTalmorab%" has 10 characters and gives 11. The lone
        // percent sign at its end starts no name and is kept.
        const DWORD n = ExpandEnvironmentStringsA(c.text, out, sizeof out);
        EXPECT_EQ(out, c.expected) << c.text;
        EXPECT_EQ(n, c.expected.size() + 1) << c.text;
    }

    const std::string value(300, 'v');
    ASSERT_TRUE(SetEnvironmentVariableA("HcLong", value.c_str()));
    char out[260] = "untouched";
    // The value's 300 characters and the terminator make 301, above the 260 given. The caller
    // recognises the failure by comparing the result with its buffer size.
    EXPECT_EQ(ExpandEnvironmentStringsA("%HcLong%", out, sizeof out), 301u);  // more than the room: failed
    EXPECT_STREQ(out, "untouched");

    // A null value removes the variable, so the lookup that follows must fail as not found.
    ASSERT_TRUE(SetEnvironmentVariableA("HcVendor", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("HcVendor", out, sizeof out), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST(ExpandShortPath, LongFormsOnlyForShortPaths) {
    // Both folder names begin with the same six letters once the space is dropped, so they need
    // different numbers: "SECURI~1" for the first and "SECURI~2" for the second.
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Program Files\\Security Suite\\Scanner Engine.exe"));
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Program Files\\Security Tools\\x.exe"));
    struct Case {
        const char* path;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\PROGRA~1\\SECURI~1\\SCANNE~1.EXE", 1, "C:\\Program Files\\Security Suite\\Scanner Engine.exe"},
        {"C:\\progra~1\\securi~2\\x.exe", 1, "C:\\Program Files\\Security Tools\\x.exe"},
        {"C:\\PROGRA~1\\SECURI~3\\x.exe", 0, "C:\\PROGRA~1\\SECURI~3\\x.exe"},  // no such folder: untouched
        {"C:\\No\\Short\\Names.exe", 1, "C:\\No\\Short\\Names.exe"},             // not even looked at
    };
    for (const Case& c : cases) {
        char path[260] = {};
        // The path is expanded in place, so each case is copied into a writable buffer with room
        // for the longer form.
        std::snprintf(path, sizeof path, "%s", c.path);
        EXPECT_EQ(ExpandShortPathA(path), c.result) << c.path;
        EXPECT_STREQ(path, c.expected) << c.path;
    }
    EXPECT_EQ(ExpandShortPathA(nullptr), 0);
    EXPECT_EQ(standin::ShortNameOf("README.TXT", {"README.TXT"}), "README.TXT");
    // A short name holds just one dot: the inner ones are dropped, giving "ABC", and the altered
    // name then takes a number. "README.TXT" already fits and stays as it is.
    EXPECT_EQ(standin::ShortNameOf("a.b.c.txt", {"a.b.c.txt"}), "ABC~1.TXT");
}

TEST(GetFileVersionString, VersionsFromTheFactsTable) {
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\notepad.exe"));
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\readme.txt"));
    hostchecktest::WriteMachineProfile(
        R"({"fileVersions": {"c:\\windows\\notepad.exe": "10.0.19041.1", "c:\\absent.exe": "1.2.3.4",
             "c:\\windows\\max.exe": "65535.65535.65535.65535"}})");
    char out[128] = "untouched";
    ASSERT_EQ(GetFileVersionString("C:\\Windows\\notepad.exe", out), 1);  // the table's key is case-blind
    EXPECT_STREQ(out, "10.0.19041.1");

    // The successful call overwrote the buffer, so it is refilled to show that neither of the next
    // two failures writes to it.
    std::snprintf(out, sizeof out, "untouched");
    EXPECT_EQ(GetFileVersionString("C:\\Windows\\readme.txt", out), 0);  // no version resource
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(GetFileVersionString("C:\\absent.exe", out), 0);  // listed, but the file is not there
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(out, "untouched");

    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\max.exe"));
    ASSERT_EQ(GetFileVersionString("C:\\Windows\\max.exe", out), 1);
    // The largest value of all four 16-bit parts, which gives the longest plain version text, 23
    // characters.
    EXPECT_STREQ(out, "65535.65535.65535.65535");

    // The suite library's reader answers from the same table.
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(GetExeFileVersionInfo(u"c:\\Windows\\NOTEPAD.EXE", &info));
    // Each dword packs two parts, the first in the high half: 10.0 gives 10 * 65536 = 655360, and
    // 19041.1 goes into the lower dword in the same way.
    EXPECT_EQ(info.dwFileVersionMS, (10u << 16) | 0u);
    EXPECT_EQ(info.dwFileVersionLS, (19041u << 16) | 1u);
}

}  // namespace
