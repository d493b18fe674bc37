/*
 * Checks _waccess and _access against real files made through the Win32 calls. An ordinary file, a
 * read-only file and their directory are created first, then a table pairs each path and mode with
 * the expected return value and errno. The wide form runs the whole table, while the narrow form
 * gets one hit and one miss.
 */
#include "platform/crt/file_access.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win32/files.h"
#include "platform/win32/handles.h"

namespace {

// The ASSERT leaves this helper and not the calling test, which goes on to its own checks.
void CreateFileWithAttributes(const char16_t* path, DWORD attributes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST(FileAccess, ExistenceAndWriteModes) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\AccessCheck", nullptr));
    CreateFileWithAttributes(u"C:\\AccessCheck\\service.exe", FILE_ATTRIBUTE_NORMAL);
    CreateFileWithAttributes(u"C:\\AccessCheck\\locked.txt", FILE_ATTRIBUTE_READONLY);
    struct Case {
        const char16_t* path;
        int mode;
        int result;
        int error;
    };
    const Case cases[] = {
        {u"C:\\AccessCheck\\service.exe", 0, 0, 0},
        {u"C:\\AccessCheck\\service.exe", 6, 0, 0},
        {u"C:\\AccessCheck", 0, 0, 0},
        {u"C:\\AccessCheck\\locked.txt", 4, 0, 0},
        {u"C:\\AccessCheck\\locked.txt", 2, -1, EACCES},
        {u"C:\\AccessCheck\\missing.exe", 0, -1, ENOENT},
        {u"C:\\AccessCheck\\service.exe", 1, -1, EINVAL},
        {nullptr, 0, -1, EINVAL},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that an errno left by an earlier failure cannot satisfy this
        // one.
        errno = 0;
        EXPECT_EQ(_waccess(c.path, c.mode), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_EQ(_access("C:\\AccessCheck\\service.exe", 0), 0);
    EXPECT_EQ(_access("C:\\AccessCheck\\gone.exe", 0), -1);
}

}  // namespace
