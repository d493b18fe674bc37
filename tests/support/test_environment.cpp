/*
 * Gives the library its root folder, program path and user identity through environment variables
 * before main runs, and removes the root at exit if this process had it made. Variables that are
 * already set are kept. A child started by RunThisProgramAgain therefore works in its parent's
 * root and leaves the removal to the parent. The other functions read, list and prepare files
 * inside that root.
 */
#include "tests/support/test_environment.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win32/paths.h"
#include "platform/win32/root.h"

extern char** environ;

namespace testenv {
namespace {

// readlink writes no NUL, so one byte is held back for it. The part after the last slash is
// returned: "/build/bin/cstring_test" gives "cstring_test".
std::string ProgramName() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "tessolink-test";
    buffer[n] = '\0';
    const char* slash = std::strrchr(buffer, '/');
    return slash != nullptr ? slash + 1 : buffer;
}

// Initialised as a constant, so no later static initialiser can undo what the early constructor
// stores here.
bool g_ownsRoot = false;

// Uses lstat so that a symbolic link is itself unlinked and its target left alone. A folder is
// emptied first because rmdir refuses one with entries.
void RemoveTree(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                RemoveTree(path + "/" + entry->d_name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Runs before the library's own load hook (which has the default priority) and before main.
__attribute__((constructor(101))) void PrepareTestEnvironment() {
    if (std::getenv(standin::kRootVariable) == nullptr) setenv(standin::kRootVariable, "/tmp/tessolink-test-XXXXXX", 1);
    std::string root = std::getenv(standin::kRootVariable);
    // Must be decided now, while the variable still holds the template; the finished root has a
    // real name. The size test keeps size() - 6 from wrapping on a short value.
    g_ownsRoot = root.size() >= 6 && root.compare(root.size() - 6, 6, "XXXXXX") == 0;
    if (std::getenv(standin::kHostExeVariable) == nullptr) setenv(standin::kHostExeVariable, HostExePath().c_str(), 1);
    if (std::getenv(standin::kIdentityVariable) == nullptr) setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

// A root made for this process is removed when it ends, unless TESSOLINK_KEEP_ROOT asks to keep it.
__attribute__((destructor(101))) void RemoveTestRoot() {
    if (g_ownsRoot && std::getenv("TESSOLINK_KEEP_ROOT") == nullptr) RemoveTree(standin::Root());
}

}  // namespace

std::string HostExePath() { return "C:\\Program Files\\Talmora\\KesvaClient\\" + ProgramName() + ".exe"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates only the folder part: for "/r/a/b.txt" it makes "/r/a" and leaves the file to the
// caller. A refused path returns before anything is created.
std::string PreparedHostPath(const std::u16string& windowsPath) {
    const std::string path = standin::HostPath(windowsPath);
    if (path.empty()) return path;
    standin::MakeDirectories(path.substr(0, path.find_last_of('/')));
    return path;
}

// Descends into real folders only, since lstat does not follow links, and links are not listed.
// The order is that of readdir, so a caller that needs a fixed order has to sort. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            for (auto& f : ListFiles(path)) files.push_back(std::move(f));
        } else if (S_ISREG(info.st_mode)) {
            files.push_back(path);
        }
    }
    closedir(dir);
    return files;
}

int RunThisProgramAgain(const std::string& gtestFilter, const std::string& variable, const std::string& value) {
    (void)standin::Root();  // made now, so the child inherits its name rather than make a root of its own
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.push_back(variable + "=" + value);
    // The pointers are taken after the last string has been added, because a growing vector moves
    // its strings and would leave earlier pointers dangling. The list ends with a null pointer, as
    // posix_spawn expects.
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + gtestFilter;
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status and is reported as -1, just like one that could
    // not be started.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testenv
