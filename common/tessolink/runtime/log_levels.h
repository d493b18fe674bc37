// Log levels: what each level of the library's log calls means on each of its sinks.
//
//   level    trace text  TraceFlags bit  suite logger     least suite severity
//   0 error  "  error"   0x8             log_error_fmt    3
//   1 warn   "warning"   0x4             log_warning_fmt  4
//   2 info   "   info"   0x1             log_info_fmt     6
//   3 debug  "  debug"   0x2             never            7
//
// The bits are not in level order. A level outside 0..3 (compared unsigned, so negative ones too) has no
// trace line and no suite function. Direct trace writers use the same bit and text for their level.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

enum SslvpnLogLevel : int {
    kSslvpnLogError = 0,
    kSslvpnLogWarning = 1,
    kSslvpnLogInfo = 2,
    kSslvpnLogDebug = 3,
};

struct SslvpnLogLevelInfo {
    const char* traceText;
    uint64_t traceBit;
    DWORD leastSeverity;
    int narrowLine;  // the line number the bridge's narrow writer puts in the trace
    int wideLine;    // and its wide writer
};

// The row of a level, or null for a level outside 0..3.
const SslvpnLogLevelInfo* SslvpnLogLevelInfoOf(int level);

// The suite's two level scales, converted (no caller in the library; kept for the suite's tools).
DWORD LogLevelToSeverity(DWORD level);
DWORD SeverityToLogLevel(DWORD severity);
