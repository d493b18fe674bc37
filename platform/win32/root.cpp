/*
 * Settles on one directory for a process's state, creates it, and turns relative names into paths
 * below it. The first call of Root picks the path from the environment or a per-user default,
 * makes the folder and keeps the string in a function-local static, so threads racing on that call
 * still share one result. Later changes to the environment therefore have no effect on Root, and
 * RootPath builds on the kept value.
 */
#include "platform/win32/root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace standin {
namespace {

std::string DefaultRoot() {
    std::string state = EnvironmentValue("XDG_STATE_HOME");
    if (!state.empty()) return state + "/tessolink";
    std::string home = EnvironmentValue("HOME");
    if (!home.empty()) return home + "/.local/state/tessolink";
    return "/tmp/tessolink-" + std::to_string(getuid());
}

std::string MakeRoot() {
    std::string root = EnvironmentValue(kRootVariable);
    if (root.empty()) root = DefaultRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();

    constexpr std::string_view kTemplate = "XXXXXX";
    // Only the tail counts: "/tmp/t-XXXXXX" is a template, while "/tmp/XXXXXX-t" is an ordinary
    // folder name. The parent is made first because mkdtemp creates just the last component.
    if (root.size() >= kTemplate.size() && root.compare(root.size() - kTemplate.size(), kTemplate.size(), kTemplate) == 0) {
        std::string parent = root.substr(0, root.find_last_of('/'));
        if (!parent.empty()) MakeDirectories(parent);
        std::vector<char> buffer(root.begin(), root.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            std::fprintf(stderr, "tessolink: cannot create the stand-in root from %s (errno %d)\n", root.c_str(), errno);
            std::abort();
        }
        root = buffer.data();
        // Helper processes started from here must share this root, not make one of their own.
        setenv(kRootVariable, root.c_str(), 1);
    } else if (!MakeDirectories(root)) {
        std::fprintf(stderr, "tessolink: cannot create the stand-in root %s (errno %d)\n", root.c_str(), errno);
        std::abort();
    }

    if (root.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) root = std::string(cwd) + "/" + root;
    }
    return root;
}

}  // namespace

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Works from left to right, since mkdir needs the parent to exist: "/a/b" tries "/a", then "/a/b".
// The search starts at index 1, so a leading slash never yields an empty name.
bool MakeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    }
    // EEXIST above is also reported for a plain file, so the final stat decides whether the path
    // is a directory.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const std::string& Root() {
    // Never destroyed: the last clean-ups of a process (a test's root removal among them) still ask for it.
    static const std::string* root = new std::string(MakeRoot());
    return *root;
}

std::string RootPath(std::string_view relative, bool createParents) {
    std::string path = Root();
    if (!relative.empty()) {
        if (relative.front() != '/') path += '/';
        path += relative;
    }
    // The last component counts as a file name and is not created: "a/b/c" makes a and a/b only.
    if (createParents) {
        size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
    }
    return path;
}

}  // namespace standin
