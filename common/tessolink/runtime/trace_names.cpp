/*
 * Derives six paths from one folder and file name by splitting the name once and joining its parts
 * with a different suffix each time; both inputs are checked first, so a failure leaves `names`
 * untouched.
 */
#include "common/tessolink/runtime/trace_names.h"

#include <cstring>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/errors.h"

namespace tessolink::trace {

bool IsUsableTraceFileName(const char* fileName) {
    // "/" separates folders on Windows too: a name holding either could leave the trace folder.
    return fileName != nullptr && fileName[0] != '\0' && std::strpbrk(fileName, "\\/") == nullptr;
}

DWORD TraceBuildFileNames(const std::string& folder, const std::string& fileName, uint64_t flags,
                          uint32_t processId, TraceFileNames& names) {
    if (folder.empty() || folder.back() != '\\') return ERROR_NOT_READY;
    if (!IsUsableTraceFileName(fileName.c_str())) return ERROR_INVALID_PARAMETER;

    // The last dot splits the name: "app.v2.log" gives base "app.v2" and extension ".log".
    const size_t dot = fileName.find_last_of('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
    const std::string pid =
        (flags & kTracePidInNames) != 0 ? "_pid_" + std::to_string(processId) : std::string();
    // With the pid flag and process 42, "app.log" and suffix "_1_error" give
    // "app_1_error_pid_42.log" after the folder.
    auto name = [&](const char* suffix) { return folder + base + suffix + pid + ext; };

    names.log = name("");
    names.error = name("_error");
    names.log1 = name("_1");
    names.log2 = name("_2");
    names.error1 = name("_1_error");
    names.error2 = name("_2_error");
    return ERROR_SUCCESS;
}

}  // namespace tessolink::trace
