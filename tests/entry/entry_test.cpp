// The library entry in this process: the load lines, the failed load, thread notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/tessolink/runtime/dll_main.h"
#include "common/tessolink/runtime/startup.h"
#include "common/tessolink/runtime/trace_entry_name.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/mfc/extension_module.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"
#include "platform/win32/threads.h"
#include "tests/support/test_environment.h"

namespace {

using namespace tessolink;
using namespace tessolink::trace;

// The tests load the library themselves.
__attribute__((constructor(102))) void DisableLoadHook() {
    // Runs before main and ahead of constructors that have no priority, so the variable is in
    // place before the first test. The last argument replaces an inherited value.
    setenv("TESSOLINK_NO_LOAD_HOOK", "1", 1);
}

// This program's trace: "logs\trace\" beside the executable it poses as.
// Files written below the mapped drives, less the machine settings the start-up table makes from their
// shipped defaults.
std::vector<std::string> WrittenFiles() {
    const std::string settings = standin::HostPath(std::string("C:\\ProgramData\\Talmora\\KesvaClient\\"));
    std::vector<std::string> written;
    for (const std::string& file : testenv::ListFiles(standin::Root() + "/drives")) {
        // Files below the settings folder are passed over by prefix, so a test can ask for an
        // empty list and mean that no trace was written.
        if (file.rfind(settings, 0) != 0) written.push_back(file);
    }
    return written;
}

std::string TraceFile(const char* suffix) {
    const std::string exe = LowerCaseExecutablePath(testenv::HostExePath());
    const std::string name = TraceNameForExecutable(exe);
    const std::string folder =
        testenv::HostExePath().substr(0, testenv::HostExePath().find_last_of('\\') + 1);
    // Drops the four characters of ".log" before adding the suffix: "other.exe_tessolink.log" with
    // "_1.log" becomes "other.exe_tessolink_1.log".
    return standin::HostPath(folder + "logs\\trace\\" + name.substr(0, name.size() - 4) + suffix);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // A final line break yields no empty last line, and text without one still yields its last
    // piece: end is then the size, and start moves past it. So "a\r\nb" and "a\r\nb\r\n" both give
    // two lines.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The folder depends on the tray program's name occurring anywhere in the lower-case path, not
// just at its end: Helper.exe inside "KesvaTray.exe.d" also gets the per-user folder, while its
// file name still comes from the last path component.
TEST(TraceName, FromTheExecutablePath) {
    const struct {
        std::string path;
        std::string name;
        std::string folder;
    } cases[] = {
        {"C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.EXE", "kesvatray.exe_tessolink.log",
         "%localappdata%"},
        {"C:\\Tools\\Other.exe", "other.exe_tessolink.log", ""},
        {"KesvaTray.exe", "kesvatray.exe_tessolink.log", "%localappdata%"},
        {"C:\\KesvaTray.exe.d\\Helper.exe", "helper.exe_tessolink.log", "%localappdata%"},
        {"D:\\\xC3\x84pfel\\Caf\xC3\xA9.EXE", "caf\xC3\xA9.exe_tessolink.log", ""},
    };
    for (const auto& c : cases) {
        const std::string lower = LowerCaseExecutablePath(c.path);
        EXPECT_EQ(TraceNameForExecutable(lower), c.name) << c.path;
        EXPECT_EQ(std::string(TraceFolderForExecutable(lower)), c.folder) << c.path;
    }
    // The path is cut at 260 characters, so a longer one is shortened instead of refused.
    EXPECT_EQ(LowerCaseExecutablePath(std::string(300, 'A')), std::string(260, 'a'));
}

TEST(LibraryEntry, LoadWritesTheTwoLoadLinesFirstAndUnloadStopsTheTrace) {
    ASSERT_TRUE(startup::LibraryLoad());
    // The flags are the sign of an open trace: 0x1FF while the library is loaded, and 0 again once
    // it is unloaded.
    EXPECT_EQ(TraceFlags.load(), 0x1FFu);
    startup::LibraryUnload();
    // The file is read after the unload, as the fourth expected line is written by the unload
    // itself.
    const std::vector<std::string> lines = Lines(testenv::ReadFile(TraceFile("_1.log")));
    ASSERT_EQ(lines.size(), 4u) << testenv::ReadFile(TraceFile("_1.log"));
    EXPECT_TRUE(Contains(lines[0], "[tessolink  1354    info] (Time Zone: ")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], " type: 0x1ff size: 512 memory: 0x0000000000000000")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "] [tessolink  58   debug] tessolink.dll is loaded")) << lines[1];
    EXPECT_TRUE(
        Contains(lines[2], "] [tessolink  59   debug] tessolink.dll version:" TESSOLINK_PRODUCT_VERSION))
        << lines[2];
    EXPECT_TRUE(Contains(lines[3], "] [tessolink  1413    info] trace stopped")) << lines[3];
    EXPECT_EQ(TraceFlags.load(), 0u);
}

TEST(LibraryEntry, ReloadInTheSameProcessWritesToTheSameFileAgain) {
    ASSERT_TRUE(startup::LibraryLoad());
    startup::LibraryUnload();
    ASSERT_TRUE(startup::LibraryLoad());
    startup::LibraryUnload();
    const std::string text = testenv::ReadFile(TraceFile("_1.log"));
    size_t loaded = 0;
    for (const std::string& line : Lines(text)) loaded += Contains(line, "tessolink.dll is loaded") ? 1 : 0;
    // Two load lines in one file mean that the second load appended: it neither truncated the file
    // nor moved on to another number.
    EXPECT_EQ(loaded, 2u) << text;
}

TEST(LibraryEntry, FailedModuleStateFailsTheLoadAndWritesNothing) {
    // The failure is armed for one initialisation only, so the second load in this test goes
    // through without a reset.
    standin::mfc::FailNextExtensionModuleInit();
    EXPECT_FALSE(startup::LibraryLoad());
    EXPECT_FALSE(startup::IsLoaded());
    // A failed load must leave nothing half done: no trace flags, no registered extension library
    // and no file.
    EXPECT_EQ(TraceFlags.load(), 0u);
    EXPECT_EQ(standin::mfc::ExtensionLibraryCount(), 0u);
    EXPECT_TRUE(WrittenFiles().empty());

    ASSERT_TRUE(startup::LibraryLoad());
    // A count of exactly one shows that the failed attempt left no registration behind for this
    // load to add to.
    EXPECT_EQ(standin::mfc::ExtensionLibraryCount(), 1u);
    startup::LibraryUnload();
    EXPECT_EQ(standin::mfc::ExtensionLibraryCount(), 0u);
}

TEST(LibraryEntry, ThreadNotificationsDoNothing) {
    // The two thread reasons and a value that is no defined reason must all return TRUE without
    // loading anything.
    for (DWORD reason : {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}, DWORD{7}}) {
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << reason;
    }
    EXPECT_EQ(TraceFlags.load(), 0u);
    EXPECT_EQ(standin::mfc::ExtensionLibraryCount(), 0u);
    EXPECT_TRUE(testenv::ListFiles(standin::Root() + "/drives").empty());
}

TEST(LibraryEntry, StartUpFailureIsTracedOnceTheTraceIsOpen) {
    // Recorded while no trace is open, so the message has to be kept until the load can write it.
    startup::RecordFailure("start-up step failed: example");
    ASSERT_TRUE(startup::LibraryLoad());
    startup::LibraryUnload();
    const std::vector<std::string> lines = Lines(testenv::ReadFile(TraceFile("_1.log")));
    // At least four, because lines[3] is read below. The kept failure follows the header line and
    // the two load lines.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(Contains(lines[1], "tessolink.dll is loaded"));
    EXPECT_TRUE(Contains(lines[3], "error] start-up step failed: example")) << lines[3];
    // An error line goes to a separate error file in addition to the main trace.
    EXPECT_TRUE(Contains(testenv::ReadFile(TraceFile("_1_error.log")), "start-up step failed: example"));
}

}  // namespace
