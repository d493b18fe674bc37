// Windows-form paths mapped below the root and back.
#include <gtest/gtest.h>

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"

namespace {

TEST(Paths, MapWindowsFormBelowTheRoot) {
    // Each drive is a folder below this one, named by its letter in lower case.
    const std::string drives = standin::Root() + "/drives";
    struct Case {
        std::u16string windows;
        std::string linux;
    } cases[] = {
        {u"C:\\a\\b", "/c/a/b"},
        {u"c:/a/b/", "/c/a/b"},
        {u"C:\\Program Files\\Talmora\\KesvaClient\\logs\\trace\\x.log",
         "/c/Program Files/Talmora/KesvaClient/logs/trace/x.log"},
        {u"D:\\X\\..\\..\\..\\y", "/d/y"},  // ".." never climbs above the drive
        {u"C:\\a\\.\\b\\\\c", "/c/a/b/c"},
        {u"\\top\\file", "/c/top/file"},
        {u"\\\\?\\C:\\long", "/c/long"},
        {u"C:\\name. \\file.txt.", "/c/name/file.txt"},  // trailing dots and blanks dropped
        {u"C:", "/c"},
        {u"C:\\caf\u00E9", "/c/caf\xC3\xA9"},
    };
    // Both slashes separate, repeated or trailing ones vanish, and a path without a drive goes to
    // C. In "D:\\X\\..\\..\\..\\y" the first ".." removes X and the other two find nothing left,
    // which gives "/d/y".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.windows.begin(), c.windows.end()));
        std::string mapped;
        EXPECT_EQ(standin::MapWindowsPath(c.windows, mapped), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(mapped, drives + c.linux);
        EXPECT_EQ(standin::HostPath(c.windows), drives + c.linux);
    }
}

TEST(Paths, RefuseWhatIsNotAnAbsoluteLocalPath) {
    struct Case {
        std::u16string windows;
        DWORD error;
    } cases[] = {
        {u"", ERROR_PATH_NOT_FOUND},
        {u"relative\\file", ERROR_INVALID_NAME},
        {u"C:relative", ERROR_INVALID_NAME},
        {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
        {u"\\\\.\\pipe\\name", ERROR_INVALID_NAME},
        {u"C:\\a<b", ERROR_INVALID_NAME},
        {u"C:\\a\\b:stream", ERROR_INVALID_NAME},
        {u"C:\\a\\b?", ERROR_INVALID_NAME},
        {std::u16string(u"C:\\a\u0001b"), ERROR_INVALID_NAME},
        {u"C:\\" + std::u16string(40000, u'a'), ERROR_FILENAME_EXCED_RANGE},
    };
    // The error tells the reason: a network share, a name that is too long and an empty path have
    // their own codes, and the remaining cases are invalid names.
    for (const Case& c : cases) {
        // The marker shows that the output is left alone on failure, so callers must check the
        // result before using it.
        std::string mapped = "unchanged";
        EXPECT_EQ(standin::MapWindowsPath(c.windows, mapped), c.error);
        EXPECT_EQ(mapped, "unchanged");
        // HostPath has no error to return and reports the same failures as an empty string.
        EXPECT_EQ(standin::HostPath(c.windows), "");
    }
}

TEST(Paths, MapBackToTheWindowsForm) {
    // The way back gives the drive letter in upper case, so "c:" does not return as it was
    // written.
    EXPECT_EQ(standin::WindowsPathOf(standin::HostPath(u"c:\\Users\\x\\AppData")), u"C:\\Users\\x\\AppData");
    // The drive itself gets its trailing backslash, as "D:" alone would not name its top folder.
    EXPECT_EQ(standin::WindowsPathOf(standin::Root() + "/drives/d"), u"D:\\");
    EXPECT_EQ(standin::WindowsPathOf("/etc/passwd"), u"");
    // A drive folder has exactly one letter. "cx" only starts like drive C and must not be taken
    // for it.
    EXPECT_EQ(standin::WindowsPathOf(standin::Root() + "/drives/cx/y"), u"");
    EXPECT_EQ(standin::HostPath(std::string_view("C:\\a\\b")), standin::Root() + "/drives/c/a/b");
}

TEST(Paths, DevicePathsAreToldApart) {
    EXPECT_TRUE(standin::IsDevicePath(u"\\\\.\\pipe\\x"));
    // Forward slashes count as well, so a device cannot be mistaken for a file because of how its
    // path is spelled.
    EXPECT_TRUE(standin::IsDevicePath(u"//./kvsvnic"));
    // This prefix marks a long file path, which is mapped below the root like other files.
    EXPECT_FALSE(standin::IsDevicePath(u"\\\\?\\C:\\x"));
    EXPECT_FALSE(standin::IsDevicePath(u"C:\\x"));
}

}  // namespace
