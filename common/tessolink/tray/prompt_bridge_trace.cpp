// The bridge's trace lines and csTrace.
#include "common/tessolink/tray/prompt_bridge_trace.h"

#include <cstdarg>
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/trace_log.h"
#include "common/tessolink/tray/kesva_tray_html_dialog.h"

namespace {

// The source line csTrace's lines carry.
constexpr int kCsTraceLine = 72;

std::string csTraceWideToAnsi(const std::u16string& text) { return WStringToAnsiString(text); }

// Tests the level before formatting, so a suppressed line costs little. A null format or an
// unknown level writes nothing.
void WriteLevel(int level, int line, const char16_t* format, va_list args) {
    const SslvpnLogLevelInfo* info = SslvpnLogLevelInfoOf(level);
    if (format == nullptr || info == nullptr || (tessolink::trace::TraceFlags & info->traceBit) == 0) return;
    std::string text = csTraceWideToAnsi(SslvpnLogFormatW(format, args));
    // The finished text goes through "%s", so a percent sign that came in with an argument is not
    // read as a format again.
    tessolink::trace::TraceWrite(nullptr, 0, line, info->traceText, "%s", text.c_str());
}

}  // namespace

namespace tessolink::tray {

void BridgeTraceArgs(int level, int line, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLevel(level, line, format, args);
    va_end(args);
}

}  // namespace tessolink::tray

// Callers pass neither level nor line, so each text goes out at debug level under the fixed
// kCsTraceLine.
extern "C" void csTraceArgs(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLevel(kSslvpnLogDebug, kCsTraceLine, format, args);
    va_end(args);
}
