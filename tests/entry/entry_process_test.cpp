// The library loaded by separate host processes, each with its own root and executable path.
#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/root.h"
#include "tests/support/test_environment.h"

// Runs the library in child processes, because its root, executable path and load hook are settled
// once per process. StartHost builds a private environment and spawns the program,
// ExpectExitedCleanly waits for it, and only then are the trace files below that child's root
// read. The children share nothing but the program folder, which must stay unchanged.
extern char** environ;

namespace {

// Starts the host with a root and an executable path of its own; the rest of the environment is ours,
// less every stand-in setting.
pid_t StartHost(const std::string& root, const std::string& hostExe, std::string program = TRACE_HOST_PATH,
                std::string argument = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: a variable that merely contains the text further on is kept.
        if (std::string(*entry).rfind("TESSOLINK_", 0) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("TESSOLINK_ROOT=" + root);
    environment.push_back("TESSOLINK_HOST_EXE=" + hostExe);
    environment.push_back("TESSOLINK_SID=S-1-5-21-1000-1000-1000-1001");
    std::vector<char*> envp;
    // These pointers refer into the strings of `environment`, so nothing may be added to that
    // vector from here on: a reallocation would leave them dangling.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // An empty argument puts the terminating null one place earlier, so the program sees no
    // argument rather than an empty one.
    char* argv[] = {program.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
}

void ExpectExitedCleanly(pid_t pid, const std::string& what = {}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal fails as well, since its exit status is looked at only after a
    // normal exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << what;
}

std::vector<std::string> TraceFilesBelow(const std::string& root) {
    std::vector<std::string> traces;
    for (const std::string& file : testenv::ListFiles(root)) {
        // The root is cut off, so results begin with "/drives/" and can be compared between roots.
        if (file.find("/logs/trace/") != std::string::npos) traces.push_back(file.substr(root.size()));
    }
    std::sort(traces.begin(), traces.end());
    return traces;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LibraryEntryProcess, TrayExecutableWritesToThePerUserFolder) {
    const std::string root = standin::Root() + "/tray";
    ExpectExitedCleanly(StartHost(root, "C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.EXE"));
    const std::vector<std::string> traces = TraceFilesBelow(root);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_TRUE(traces[0].starts_with("/drives/c/Users/")) << traces[0];
    // The executable was given as "KesvaTray.EXE"; the file name must come out in lower case.
    EXPECT_TRUE(traces[0].ends_with("/AppData/Local/KesvaClient/logs/trace/kesvatray.exe_tessolink_1.log"))
        << traces[0];
    const std::string text = testenv::ReadFile(root + traces[0]);
    EXPECT_NE(text.find("[tessolink  58   debug] tessolink.dll is loaded\r\n"), std::string::npos) << text;
}

TEST(LibraryEntryProcess, OtherExecutableWritesBesideItself) {
    const std::string root = standin::Root() + "/other";
    ExpectExitedCleanly(StartHost(root, "D:\\Tools\\Other.exe"));
    EXPECT_EQ(TraceFilesBelow(root),
              std::vector<std::string>{"/drives/d/Tools/logs/trace/other.exe_tessolink_1.log"});
}

TEST(LibraryEntryProcess, TwoHostsInParallelEachWriteUnderTheirOwnRootAndNothingBesideTheProgram) {
    const std::string programFolder =
        std::string(TRACE_HOST_PATH).substr(0, std::string(TRACE_HOST_PATH).rfind('/'));
    // The listing is taken before either host starts, so that the comparison at the end shows
    // anything they leave behind.
    const std::vector<std::string> before = Entries(programFolder);
    const std::string rootA = standin::Root() + "/a";
    const std::string rootB = standin::Root() + "/b";
    // Both hosts are started before either is waited for, so they can overlap. They pose as the
    // same executable, which leaves the root as the only thing keeping their files apart.
    const pid_t a = StartHost(rootA, "C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.exe");
    const pid_t b = StartHost(rootB, "C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.exe");
    ExpectExitedCleanly(a);
    ExpectExitedCleanly(b);
    for (const auto& [root, pid] : {std::pair{rootA, a}, std::pair{rootB, b}}) {
        const std::vector<std::string> traces = TraceFilesBelow(root);
        ASSERT_EQ(traces.size(), 1u) << root;
        const std::string text = testenv::ReadFile(root + traces[0]);
        // The bracket and the colon enclose the number, so process 123 is not found in a line of
        // process 1234.
        EXPECT_NE(text.find("] [" + std::to_string(pid) + ":"), std::string::npos) << "its own process id";
        EXPECT_NE(text.find("trace stopped"), std::string::npos);
        const pid_t other = pid == a ? b : a;
        EXPECT_EQ(text.find("] [" + std::to_string(other) + ":"), std::string::npos)
            << "no line of the other";
    }
    EXPECT_EQ(Entries(programFolder), before);
}

// The suite logger sits beside the library, not beside the program that loaded it.
TEST(LibraryEntryProcess, LogLinesReachTheSuiteLoggerWhereverTheHostLives) {
    int run = 0;
    for (const char* hostExe : {"C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.exe", "D:\\Tools\\Other.exe"}) {
        // Each host path gets a root of its own, host0 and host1, so the second run starts without
        // the first one's files.
        const std::string root = standin::Root() + "/host" + std::to_string(run++);
        ExpectExitedCleanly(StartHost(root, hostExe, LIBRARY_HOST_PATH, "suite-logger"), hostExe);
    }
}

// A program built against the exported headers links with the library and reaches the encoders.
TEST(LibraryEntryProcess, AHostReachesTheEncodersThroughTheirExportedSignatures) {
    // The host program makes the comparison itself and reports through its exit status, so a clean
    // exit is the whole check.
    ExpectExitedCleanly(StartHost(standin::Root() + "/encode", "D:\\Tools\\Other.exe", LIBRARY_HOST_PATH, "encode"));
}

}  // namespace
