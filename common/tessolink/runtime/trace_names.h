// The names of the trace files: folder + base + suffix + process part + extension.
//
// With a size limit the log alternates between "<base>_1<ext>" and "<base>_2<ext>", and the error file
// between "<base>_1_error<ext>" and "<base>_2_error<ext>"; without one there is "<base><ext>" and
// "<base>_error<ext>". With the pid flag, "_pid_<process id>" comes before the extension.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace tessolink::trace {

struct TraceFileNames {
    std::string log;                         // the log file without a size limit
    std::string error;                       // the error file without a size limit
    std::string log1, log2, error1, error2;  // the rotation names
};

// Builds every name. ERROR_SUCCESS; ERROR_NOT_READY (21) for a folder that is empty or does not end in
// "\"; ERROR_INVALID_PARAMETER (87) for an empty file name or one holding "\" or "/".
DWORD TraceBuildFileNames(const std::string& folder, const std::string& fileName, uint64_t flags,
                          uint32_t processId, TraceFileNames& names);

// True for a file name the log may use: not empty, and no folder separator in it.
bool IsUsableTraceFileName(const char* fileName);

}  // namespace tessolink::trace
