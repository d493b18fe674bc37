// The bridge's direct trace lines: a wide printf text at a level, written verbatim when the trace lets
// the level through.
#pragma once

#include "platform/crt/format_args.h"
#include "platform/win32/types.h"

namespace tessolink::tray {

void BridgeTraceArgs(int level, int line, const char16_t* format, ...);

// `level` as the log bridge's levels (kSslvpnLogError ... kSslvpnLogDebug), `line` the caller's line.
template <class... Args>
void BridgeTrace(int level, int line, const char16_t* format, const Args&... args) {
    BridgeTraceArgs(level, line, format, standin::crt::FormatArg(args)...);
}

}  // namespace tessolink::tray
