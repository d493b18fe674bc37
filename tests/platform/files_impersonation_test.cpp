// Files created by a thread that impersonates: the user's folder cannot redirect the open through a
// link, and the new file is the owner's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/win32/files.h"
#include "platform/win32/identity.h"
#include "platform/win32/paths.h"
#include "tests/support/test_environment.h"

namespace {

class ImpersonatedFiles : public ::testing::Test {
protected:
    // Only the target file is made here. link_ is just a path, which one test turns into a link
    // and the other leaves free for a new file.
    void SetUp() override {
        ASSERT_TRUE(MakeSureDirectoryPathExists("C:\\Users\\u\\"));
        target_ = standin::HostPath(u"C:\\secret.txt");
        ASSERT_EQ(std::system(("printf kept > '" + target_ + "'").c_str()), 0);
        link_ = standin::HostPath(u"C:\\Users\\u\\out.txt");
    }
    // Impersonation belongs to the thread, so without this it would carry over into the next test.
    void TearDown() override { standin::identity::RevertThread(); }

    // CREATE_ALWAYS empties a file that exists, so an open that followed the link would show as
    // lost content in the target.
    static HANDLE Create(const char* path) {
        return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::string target_;
    std::string link_;
};

TEST_F(ImpersonatedFiles, ALinkIsNotFollowedAndTheTargetStays) {
    ASSERT_EQ(symlink(target_.c_str(), link_.c_str()), 0);
    standin::identity::ImpersonateOnThread("S-1-5-21-0-0-0-2001");
    EXPECT_EQ(Create("C:\\Users\\u\\out.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // Still "kept": the open was refused before anything was truncated.
    EXPECT_EQ(testenv::ReadFile(target_), "kept");

    // Without impersonation the process writes with its own rights, as before.
    standin::identity::RevertThread();
    HANDLE file = Create("C:\\Users\\u\\out.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The same link is followed this time, and CREATE_ALWAYS has emptied the target behind it.
    EXPECT_EQ(testenv::ReadFile(target_), "");
}

TEST_F(ImpersonatedFiles, ANewFileIsTheOwnersAlone) {
    standin::identity::ImpersonateOnThread("S-1-5-21-0-0-0-2001");
    HANDLE file = Create("C:\\Users\\u\\out.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "xml", 3, &written, nullptr));
    CloseHandle(file);
    struct stat info {};
    ASSERT_EQ(stat(link_.c_str(), &info), 0);
    // The mask leaves the permission bits alone; 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testenv::ReadFile(link_), "xml");
}

}  // namespace
