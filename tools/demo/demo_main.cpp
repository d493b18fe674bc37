// The demo host: loads the library as the tray does, unloads it again, and shows the trace it wrote.
//
// It poses as the tray ("...\KesvaTray.exe"), so the library's load hook opens the trace in the user's
// local application-data folder. All stand-in state goes to a fresh root below /tmp, removed at the end
// unless TESSOLINK_KEEP_ROOT is set. The library's dialogs ask on this terminal: the demo is the one host
// that installs the terminal runner.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/terminal_runner.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace {

constexpr const char* kTrayPath = "C:\\Program Files\\Talmora\\KesvaClient\\KesvaTray.exe";

std::string ProgramFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

std::vector<std::string> FindTraces(const std::string& root) {
    std::vector<std::string> traces;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path.find("/logs/trace/") != std::string::npos) traces.push_back(path);
    }
    return traces;
}

void PrintTrace(const std::string& path) {
    std::printf("trace file: %s\n", standin::Utf16ToUtf8(standin::WindowsPathOf(path)).c_str());
    std::printf("  (on this machine: %s)\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::printf("  %s\n", line.c_str());
    }
}

}  // namespace

int main() {
    setenv(standin::kRootVariable, "/tmp/tessolink-demo-XXXXXX", 1);
    setenv(standin::kHostExeVariable, kTrayPath, 1);
    const std::string root = standin::Root();
    std::printf("stand-in root: %s\n", root.c_str());
    std::printf("posing as: %s\n", kTrayPath);
    standin::mfc::SetModalRunner(std::make_shared<standin::mfc::TerminalRunner>());

    const std::string library = ProgramFolder() + "/libtessolink.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::printf("cannot load the library: %s\n", dlerror());
        return 1;
    }
    std::printf("library loaded\n");
    dlclose(handle);
    std::printf("library unloaded\n");

    const std::vector<std::string> traces = FindTraces(root);
    for (const std::string& trace : traces) PrintTrace(trace);
    if (traces.empty()) std::printf("no trace file was written\n");

    if (std::getenv("TESSOLINK_KEEP_ROOT") == nullptr) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    return traces.empty() ? 1 : 0;
}
