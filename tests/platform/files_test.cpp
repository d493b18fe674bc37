// Files and folders on real files below the root: share modes, dispositions, I/O, attributes, folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/fsopen.h"
#include "platform/win32/paths.h"
#include "platform/win32/system_time.h"
#include "tests/support/test_environment.h"

namespace {

constexpr char16_t kFile[] = u"C:\\data\\file.log";

class Files : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MakeSureDirectoryPathExists("C:\\data\\")); }

    // OPEN_ALWAYS as the default lets a test open the file whether or not an earlier step has made
    // it.
    static HANDLE Open(DWORD access, DWORD share, DWORD disposition = OPEN_ALWAYS) {
        return CreateFileW(kFile, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Reads through the host path, so the result does not depend on the share modes or handles
    // under test.
    static std::string Contents() { return testenv::ReadFile(standin::HostPath(kFile)); }
};

TEST_F(Files, DenyWriteStreamsRefuseASecondWriterUntilClosed) {
    FILE* first = _wfsopen(kFile, u"a+b", _SH_DENYWR);
    ASSERT_NE(first, nullptr);
    // Cleared first, so the EACCES below can only come from the refused open. The refusal is
    // reported twice, in errno for stream callers and in the last error for Win32 callers.
    errno = 0;
    EXPECT_EQ(_wfsopen(kFile, u"a+b", _SH_DENYWR), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Denying nothing does not help the second writer: the first stream's refusal of writers still
    // counts.
    EXPECT_EQ(_fsopen("C:\\data\\file.log", "ab", _SH_DENYNO), nullptr);

    // A reader that lets others write may come in.
    HANDLE reader = Open(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    // The reader must share writing because the first stream already writes; its read access is
    // something _SH_DENYWR does not refuse.
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    std::fputs("line\r\n", first);
    std::fclose(first);
    // Forward slashes and a narrow name reach the same file. The open succeeds now that the first
    // stream is closed, and "a+b" adds to the end, so both lines remain.
    FILE* second = _fsopen("C:/data/file.log", "a+b", _SH_DENYWR);
    ASSERT_NE(second, nullptr);
    std::fputs("more\r\n", second);
    std::fclose(second);
    EXPECT_EQ(Contents(), "line\r\nmore\r\n");
}

TEST_F(Files, ShareModesDecideASecondOpen) {
    struct Case {
        const char* name;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    } cases[] = {
        {"two readers sharing reads", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"a writer after a reader that refuses writes", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a reader refusing writes after a writer", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ,
         FILE_SHARE_READ, false},
        {"two writers sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"anything after an exclusive open", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a reader after a writer that refuses reads", GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"an attribute query after an exclusive open", GENERIC_READ, 0, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    // The check runs in both directions: the second open's access must be shared by the first, and
    // the first's access by the second. A reader sharing only reads blocks a later writer even
    // though that writer shares everything, and a writer sharing everything still blocks a reader
    // that refuses writes. An open with access 0 asks for nothing that could be refused, so it
    // passes even after an exclusive open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round creates the file and the later rounds reopen it, since the cases differ
        // only in access and sharing.
        HANDLE first = Open(c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(c.secondAccess, c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        } else {
            CloseHandle(second);
        }
        // Both handles must be gone before the next case, or its first open would meet the share
        // mode of this one.
        CloseHandle(first);
    }
}

TEST_F(Files, DispositionsAndTheirLastErrors) {
    HANDLE created = Open(GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    // A file newly made leaves ERROR_SUCCESS, in contrast to the opens below that find one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(created, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    CloseHandle(created);

    // CREATE_NEW never reuses a file: the one written above is closed, so it is its existence and
    // not a share mode that refuses the call.
    EXPECT_EQ(Open(GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    HANDLE again = Open(GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    // The open succeeded, yet the last error is set. This is how a caller of OPEN_ALWAYS tells a
    // file that was there from one just created.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    char buffer[16] = {};
    DWORD read = 0;
    // Sixteen bytes are asked for and five exist; a short read is a success, and the count tells
    // how much of the buffer is valid.
    ASSERT_TRUE(ReadFile(again, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    ASSERT_TRUE(ReadFile(again, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);  // the end of the file is a read of nothing
    // The handle was opened with GENERIC_READ alone, so the write is refused by its access and not
    // by the file's permissions.
    EXPECT_FALSE(WriteFile(again, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(again, &size));
    EXPECT_EQ(size.QuadPart, 5);
    CloseHandle(again);

    HANDLE truncated = Open(GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(truncated, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS reports an existing file in the same way as OPEN_ALWAYS, but empties it, as
    // the size of 0 shows.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(truncated, nullptr), 0u);
    CloseHandle(truncated);

    // The error tells what is missing: a file absent from an existing folder gives
    // ERROR_FILE_NOT_FOUND, an absent folder gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(CreateFileW(u"C:\\data\\missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFileA("C:\\nowhere\\missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A folder exists but cannot be opened like a file, so the answer is a denial and not a
    // missing file.
    EXPECT_EQ(CreateFileW(u"C:\\data", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A device path is not looked up below the root; a name no device answers to counts as a file
    // not found.
    EXPECT_EQ(CreateFileW(u"\\\\.\\nodevice", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, AppendOnlyAndPositionedWrites) {
    HANDLE file = Open(GENERIC_WRITE | GENERIC_READ, 0, CREATE_ALWAYS);
    // The count pointer may be null here, as it is in the append further down.
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, nullptr, nullptr));
    OVERLAPPED at{};
    // The write takes its position from the OVERLAPPED and replaces two bytes in place:
    // "0123456789" becomes "01ab456789".
    at.Offset = 2;
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "ab", 2, &done, &at));
    char buffer[4] = {};
    // Three bytes from offset 1 of "01ab456789" are "1ab", so the read too ignores where the last
    // write ended.
    at.Offset = 1;
    ASSERT_TRUE(ReadFile(file, buffer, 3, &done, &at));
    EXPECT_EQ(std::string(buffer, done), "1ab");
    // Offset 100 lies past the ten bytes. A positioned read there fails with ERROR_HANDLE_EOF,
    // while a sequential read at the end succeeds with a count of 0.
    at.Offset = 100;
    EXPECT_FALSE(ReadFile(file, buffer, 3, &done, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
    CloseHandle(file);

    // With FILE_APPEND_DATA as its only access, a fresh handle writes at the end and not at offset
    // 0, which makes the "!" the eleventh byte.
    HANDLE appender = Open(FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(WriteFile(appender, "!", 1, nullptr, nullptr));
    CloseHandle(appender);
    EXPECT_EQ(Contents(), "01ab456789!");
}

TEST_F(Files, AttributesGiveSizeAndLastWriteTime) {
    FILE* stream = _wfsopen(kFile, u"wb", _SH_DENYWR);
    ASSERT_NE(stream, nullptr);
    std::fputs("12345678", stream);
    std::fclose(stream);
    // UTIME_OMIT leaves the access time alone. The write time is set only after the stream is
    // closed, since writing would change it again.
    timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, standin::HostPath(kFile).c_str(), times, 0), 0);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(kFile, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 8u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // File times count 100 ns ticks: 1700000000 s is 17000000000000000 ticks, and the extra 500 ns
    // make 5 more, added to the tick value of the Unix epoch.
    EXPECT_EQ(standin::FileTimeToTicks(data.ftLastWriteTime), standin::kUnixEpochAsFileTime + 17000000000000000LL + 5);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesA("C:\\data"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    // A missing name in an existing folder and a missing folder are told apart here just as they
    // are by CreateFileW.
    EXPECT_FALSE(GetFileAttributesExW(u"C:\\data\\none", GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, DeleteRespectsOpensThatDoNotShareDeletion) {
    HANDLE holder = Open(GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder shares reading but not deletion, so the file cannot be removed while that handle
    // is open.
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(holder);

    holder = Open(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE);
    // FILE_SHARE_DELETE lets the deletion through although the handle is still open. Once the
    // handle is closed, the name is gone.
    EXPECT_TRUE(DeleteFileA("C:\\data\\file.log"));
    CloseHandle(holder);
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // DeleteFileW removes files only; a folder is refused even though it exists.
    EXPECT_FALSE(DeleteFileW(u"C:\\data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Writes through the host's own stdio and not through CreateFileW, so the starting content does
// not depend on the functions under test.
void Put(const char16_t* name, const std::string& text) {
    std::FILE* file = std::fopen(standin::HostPath(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

TEST_F(Files, MovesReplaceOnlyWhenAskedTo) {
    Put(u"C:\\data\\a", "first");
    Put(u"C:\\data\\b", "second");
    // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move, and neither file
    // changes.
    EXPECT_FALSE(MoveFileExW(u"C:\\data\\a", u"C:\\data\\b", MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(u"C:\\data\\a")), "first") << "both stay as they were";
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(u"C:\\data\\b")), "second");

    EXPECT_TRUE(MoveFileExW(u"C:\\data\\a", u"C:\\data\\c", 0));
    EXPECT_EQ(GetFileAttributesW(u"C:\\data\\a"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(u"C:\\data\\c")), "first");
    // The replace flag gives "b" the content "first"; the "second" it held is lost.
    EXPECT_TRUE(MoveFileExW(u"C:\\data\\c", u"C:\\data\\b", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(u"C:\\data\\b")), "first");

    EXPECT_FALSE(MoveFileExW(u"C:\\data\\missing", u"C:\\data\\d", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The source exists and the target is free, so only the flag can be the reason for the
    // refusal: it is rejected, not ignored.
    EXPECT_FALSE(MoveFileExW(u"C:\\data\\b", u"C:\\data\\d", 0x2 /* copy allowed */));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Files, AReplacementKeepsTheReplacedFilesPermissions) {
    Put(u"C:\\data\\kept", "old");
    Put(u"C:\\data\\new", "new");
    // Only the file to be replaced gets this mode, so that the check after the call can show which
    // permissions last.
    ASSERT_EQ(chmod(standin::HostPath(u"C:\\data\\kept").c_str(), 0600), 0);
    EXPECT_TRUE(ReplaceFileW(u"C:\\data\\kept", u"C:\\data\\new", nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(u"C:\\data\\kept")), "new");
    // The replacement is moved, not copied: its own name no longer exists.
    EXPECT_EQ(GetFileAttributesW(u"C:\\data\\new"), INVALID_FILE_ATTRIBUTES);
    struct stat info {};
    ASSERT_EQ(stat(standin::HostPath(u"C:\\data\\kept").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Put(u"C:\\data\\new", "newer");
    // The file to be replaced must already exist. ReplaceFileW does not fall back to a plain move,
    // and "new" stays in place.
    EXPECT_FALSE(ReplaceFileW(u"C:\\data\\gone", u"C:\\data\\new", nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(u"C:\\data\\new")), "newer") << "nothing moved";
    // Asking for a backup copy is refused as an invalid parameter.
    EXPECT_FALSE(ReplaceFileW(u"C:\\data\\kept", u"C:\\data\\new", u"C:\\data\\backup", 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Files, FoldersAreCreatedOneOrAllAtOnce) {
    // What follows the last backslash is taken for a file name: the three folders are made,
    // "file.txt" is not. A path meant wholly as folders must therefore end in a backslash, as in
    // SetUp.
    EXPECT_TRUE(MakeSureDirectoryPathExists("C:\\deep\\er\\est\\file.txt"));
    struct stat info {};
    EXPECT_EQ(stat(standin::HostPath(u"C:\\deep\\er\\est").c_str(), &info), 0);
    EXPECT_NE(stat(standin::HostPath(u"C:\\deep\\er\\est\\file.txt").c_str(), &info), 0);

    struct Case {
        const char16_t* path;
        int result;
    } cases[] = {
        {u"C:\\made\\by\\shell", ERROR_SUCCESS},
        {u"C:\\made\\by\\shell", ERROR_ALREADY_EXISTS},
        {u"C:\\data\\file.log", ERROR_FILE_EXISTS},
        {u"relative\\folder", ERROR_BAD_PATHNAME},
    };
    // The third case needs a file at that path, to show that a file in the way gives another error
    // than an existing folder.
    HANDLE file = Open(GENERIC_WRITE, FILE_SHARE_READ);
    CloseHandle(file);
    // The order matters: the first case creates all three levels, and the second repeats the same
    // path to find them there.
    for (const Case& c : cases) {
        EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path, nullptr), c.result);
    }

    EXPECT_TRUE(CreateDirectoryW(u"C:\\single", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\single", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Unlike the shell call, CreateDirectoryW makes one level only and needs the parent to exist.
    EXPECT_FALSE(CreateDirectoryW(u"C:\\no\\parent", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

constexpr const char* kChildVariable = "TESSOLINK_TEST_CHILD_EXPECTS";

// Runs this test program again, as another process in the same root, with only the child test below.
// Its exit status says whether the child's expectation held.
int RunChild(const char* expectation) {
    // The filter names the child test, and the variable hands it the expectation; 0 means that the
    // child passed.
    return testenv::RunThisProgramAgain("FilesChild.OpensTheSharedFileAsExpected", kChildVariable, expectation);
}

TEST_F(Files, ADenyWriteStreamIsRefusedToAnotherProcess) {
    FILE* held = _wfsopen(kFile, u"a+b", _SH_DENYWR);
    ASSERT_NE(held, nullptr);
    // The stream is still open here, so the refusal has to cross the process boundary; after
    // fclose the same child must get in.
    EXPECT_EQ(RunChild("refused"), 0);
    std::fclose(held);
    EXPECT_EQ(RunChild("opened"), 0);
}

TEST(FilesChild, OpensTheSharedFileAsExpected) {
    const char* expectation = std::getenv(kChildVariable);
    // In an ordinary run the variable is not set and the test skips itself; it has a meaning only
    // as the child of the test above.
    if (expectation == nullptr) GTEST_SKIP() << "run by ADenyWriteStreamIsRefusedToAnotherProcess";
    FILE* stream = _wfsopen(kFile, u"a+b", _SH_DENYWR);
    if (std::string(expectation) == "opened") {
        EXPECT_NE(stream, nullptr);
    } else {
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    if (stream != nullptr) std::fclose(stream);
}

// Stands in for a device: it never opens anything and answers through the last error, which tells
// the test whether the call reached it.
HANDLE OpenTestDevice(std::u16string_view path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD) {
    SetLastError(path == u"\\\\.\\pipe\\busy" ? ERROR_PIPE_BUSY : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

TEST_F(Files, DevicePathsGoToTheirOpener) {
    // Registered with "PIPE" and opened with "pipe": the prefix matches whatever its case, while
    // the path arrives at the opener as the caller wrote it.
    standin::RegisterDeviceOpener(u"\\\\.\\PIPE\\", OpenTestDevice);
    EXPECT_EQ(CreateFileW(u"\\\\.\\pipe\\busy", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
}

}  // namespace
