// Everything the run has logged so far: the trace files below the stand-in root, flushed first.
#pragma once

#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/root.h"
#include "tests/support/test_environment.h"

namespace infoxml_test {

inline std::string LoggedText() {
    tessolink::trace::TraceFlush();
    std::string logged;
    for (const std::string& file : testenv::ListFiles(standin::Root())) logged += testenv::ReadFile(file);
    return logged;
}

}  // namespace infoxml_test
