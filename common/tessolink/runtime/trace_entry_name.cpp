/*
 * Derives the trace's file name and folder from the path of the running executable.
 * LowerCaseExecutablePath has to run before the other two steps, because the folder choice
 * searches for a lower-case name and the file name is taken over as given.
 */
#include "common/tessolink/runtime/trace_entry_name.h"

#include "platform/win32/module_name.h"

namespace tessolink::trace {

std::string HostExecutablePathUtf8() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A failed call returns 0 and gives an empty string; a path cut short gives MAX_PATH
    // characters.
    return std::string(path, n < MAX_PATH ? n : MAX_PATH);
}

std::string LowerCaseExecutablePath(std::string path) {
    constexpr size_t kPathLimit = 260;
    if (path.size() > kPathLimit) path.resize(kPathLimit);
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

std::string TraceNameForExecutable(const std::string& lowerCasePath) {
    const size_t slash = lowerCasePath.find_last_of('\\');
    const std::string file = slash == std::string::npos ? lowerCasePath : lowerCasePath.substr(slash + 1);
    return file + "_tessolink.log";
}

const char* TraceFolderForExecutable(const std::string& lowerCasePath) {
    return lowerCasePath.find("kesvatray.exe") != std::string::npos ? "%localappdata%" : "";
}

}  // namespace tessolink::trace
