/*
 * Holds the table behind each log level and the conversions between the two level scales.
 */
#include "common/tessolink/runtime/log_levels.h"

#include <iterator>

#include "common/tessolink/runtime/trace_log.h"

namespace {

// Rows must stay in level order, since the level is the index.
constexpr SslvpnLogLevelInfo kLevels[] = {
    {tessolink::trace::kLevelError, tessolink::trace::kTraceError, 3, 510, 571},
    {tessolink::trace::kLevelWarning, tessolink::trace::kTraceWarning, 4, 507, 568},
    {tessolink::trace::kLevelInfo, tessolink::trace::kTraceInfo, 6, 504, 565},
    {tessolink::trace::kLevelDebug, tessolink::trace::kTraceDebug, 7, 501, 562},
};

}  // namespace

const SslvpnLogLevelInfo* SslvpnLogLevelInfoOf(int level) {
    const auto index = static_cast<unsigned>(level);
    return index < std::size(kLevels) ? &kLevels[index] : nullptr;
}

// Levels 3 and 4 share severity 4, so the way back is not exact: 4 becomes 4, then 3. Levels above
// 5 give 100.
DWORD LogLevelToSeverity(DWORD level) {
    constexpr DWORD kSeverities[] = {0, 1, 3, 4, 4, 7};
    return level < std::size(kSeverities) ? kSeverities[level] : 100;
}

DWORD SeverityToLogLevel(DWORD severity) {
    constexpr DWORD kLevelsBySeverity[] = {0, 1, 1, 2, 3, 3, 3, 5};
    return severity < std::size(kLevelsBySeverity) ? kLevelsBySeverity[severity] : 6;
}
