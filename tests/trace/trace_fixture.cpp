/*
 * Maps names in the trace folder to host paths and reads back what the log wrote there, so that
 * the tests can compare whole lines. Read and Exists go through LinuxPath; Lines works on text
 * already read.
 */
#include "tests/trace/trace_fixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/win32/paths.h"
#include "platform/win32/threads.h"
#include "tests/support/test_environment.h"

namespace tracetest {
namespace {

// These tests open the trace themselves: the library's load hook must leave it closed.
__attribute__((constructor(102))) void DisableLoadHook() {
    // The constructor runs before main, and the last argument makes setenv replace a value that is
    // already set.
    setenv("TESSOLINK_NO_LOAD_HOOK", "1", 1);
}

}  // namespace

const char* const kTimePattern = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{7} UTC[+-]\d{2}:\d{2}\] )";

std::string Folder() {
    return "C:\\trace\\";
}

std::string LinuxPath(const std::string& fileName) {
    return standin::HostPath(Folder() + fileName);
}

std::string Read(const std::string& fileName) {
    return testenv::ReadFile(LinuxPath(fileName));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a", CR LF, "b" gives {"a", "b"}: text with no CR LF after it is kept as the last piece, and
    // empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool Exists(const std::string& fileName) {
    struct stat info {};
    return stat(LinuxPath(fileName).c_str(), &info) == 0;
}

std::string IdField() {
    return "[" + std::to_string(GetCurrentProcessId()) + ":" + std::to_string(GetCurrentThreadId()) + "] ";
}

}  // namespace tracetest
