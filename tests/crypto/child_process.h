// Runs one test of this same program again in a child process that shares the parent's root. The
// cryptographic library's provider and engine state is process-wide and cannot be undone, and the
// cross-process keys must be seen from a second process, so those tests run their subject there.
#pragma once

#include <map>
#include <string>

namespace cryptotest {

struct ChildResult {
    int exitCode = -1;   // -1 when it could not be started or did not exit normally
    std::string output;  // its standard output

    // The child ran its one test and it passed (not skipped, not missing).
    bool Passed() const { return exitCode == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos; }
};

// Starts "/proc/self/exe --gtest_filter=<test>" with the parent's environment, TESSOLINK_ROOT set to the
// parent's root, and `extra` added (an empty value removes the variable).
ChildResult RunChildTest(const std::string& test, const std::map<std::string, std::string>& extra = {});

// The value the parent passed to the child, or "" (a child test skips itself when its marker is absent).
std::string ChildValue(const char* name);

}  // namespace cryptotest
