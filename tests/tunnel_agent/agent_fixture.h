// What the tunnel agent tests share: the trace opened in the test's root (so log lines can be checked),
// the tunnel-service account setting, and small helpers on records.
#pragma once

#include <string>
#include <vector>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"

namespace agenttest {

inline constexpr char kTestSid[] = "S-1-5-21-1000-1000-1000-1001";
inline constexpr char kSystemSid[] = "S-1-5-18";

// Opens the trace with every level on; the library's load hook is off in these tests.
void OpenTrace();
// The trace's lines so far (flushed first).
std::vector<std::string> TraceLines();
// How many trace lines contain `text`.
size_t TraceCount(const std::string& text);
// The whole trace text.
std::string TraceText();

// Writes the tunnel-service account setting (as an administrator).
void SetServiceAccount(const std::string& sid);

// The code and sequence number that the double mirrors into the status's first 8 reserved bytes.
uint32_t StatusCode(const _STATUS& status);
uint32_t StatusSequence(const _STATUS& status);

}  // namespace agenttest
