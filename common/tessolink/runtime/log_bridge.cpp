// The log bridge's write path: formatting and the three sinks.
#include "common/tessolink/runtime/log_bridge.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/tessolink/runtime/log_bridge_state.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/crt/printf.h"
#include "platform/win32/debug_output.h"

namespace {

// Releases the text converters' buffers with free, where unique_ptr would otherwise use delete[].
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <class Char>
using HeapText = std::unique_ptr<Char[], FreeDeleter>;

// Two passes: count, then format into a zeroed buffer of exactly that size.
template <class Char, class Count, class Print>
std::basic_string<Char> FormatExact(const Char* format, va_list args, Count count, Print print) {
    // The counting pass uses up the va_list it walks, so each pass gets its own copy and the
    // caller's list stays unread.
    if (format == nullptr) return {};
    va_list counting;
    va_copy(counting, args);
    const int length = count(format, counting);
    va_end(counting);
    // Covers both a refused format (negative) and one that yields no characters.
    if (length <= 0) return {};
    // The print call is told only `length`, so the extra zeroed element is what ends the text:
    // "%d" with 42 counts 2, allocates 3, and the third stays zero.
    std::vector<Char> buffer(static_cast<size_t>(length) + 1, Char{0});
    va_list printing;
    va_copy(printing, args);
    const int written = print(buffer.data(), static_cast<size_t>(length), format, printing);
    va_end(printing);
    if (written < 0) return {};
    return std::basic_string<Char>(buffer.data());
}

void WriteTraceLine(const SslvpnLogLevelInfo* info, int line, const char* message) {
    if (info == nullptr) return;
    if ((tessolink::trace::TraceFlags.load(std::memory_order_relaxed) & info->traceBit) == 0) return;
    tessolink::trace::TraceWrite(nullptr, 0, line, info->traceText, "%s", message);
}

// The suite function of a level: error, warning and info only.
log_fmt_fn SuiteFunctionOf(int level) {
    // The debug level has no function here, so such a line gets no further than the debugger.
    const tessolink::logbridge::SuiteLogger& logger = tessolink::logbridge::TheSuiteLogger();
    switch (level) {
        case kSslvpnLogError: return logger.errorFmt;
        case kSslvpnLogWarning: return logger.warningFmt;
        case kSslvpnLogInfo: return logger.infoFmt;
        default: return nullptr;
    }
}

// Sinks 2 and 3, once the trace line is written. `toDebugger` writes the debugger's copy.
template <class ToDebugger>
void WriteSuiteSinks(int level, const char16_t* wide, ToDebugger toDebugger) {
    // This has to come first: its first run reads the registry, which sets the DebugView value
    // used below, and fills in the logger.
    if (SslvpnLogInit() != 1) return;
    if (SslvpnLogLevelEnabled(level) == 0) return;
    // With 0 the line goes to the suite logger alone, with 1 to the debugger alone, with 2 or more
    // to both.
    const DWORD debugView = SslvpnDebugViewSwitch();
    if (debugView != 0) {
        toDebugger();
        if (debugView == 1) return;
    }
    if (log_fmt_fn function = SuiteFunctionOf(level)) {
        // A failed conversion arrives here as null and is logged as an empty text.
        function(tessolink::logbridge::TheSuiteLogger().handle, u"%s", wide != nullptr ? wide : u"");
    }
}

}  // namespace

std::string SslvpnLogFormat(const char* format, va_list args) {
    return FormatExact<char>(
        format, args, [](const char* f, va_list a) { return _vscprintf(f, a); },
        [](char* b, size_t n, const char* f, va_list a) { return _vsnprintf(b, n, f, a); });
}

std::u16string SslvpnLogFormatW(const char16_t* format, va_list args) {
    return FormatExact<char16_t>(
        format, args, [](const char16_t* f, va_list a) { return _vscwprintf(f, a); },
        [](char16_t* b, size_t n, const char16_t* f, va_list a) { return _vsnwprintf(b, n, f, a); });
}

// The trace and the debugger get the message as given; the wide copy serves only the suite logger
// and lives until all sinks are done.
void SslvpnLogWrite(int level, const char* message) {
    if (message == nullptr) return;
    HeapText<char16_t> wide(Utf8ToWideAlloc(message));
    const SslvpnLogLevelInfo* info = SslvpnLogLevelInfoOf(level);
    WriteTraceLine(info, info != nullptr ? info->narrowLine : 0, message);
    WriteSuiteSinks(level, wide.get(), [message] { OutputDebugStringA(message); });
}

// The mirror of the narrow writer: here the converted copy serves only the trace, and the debugger
// and suite logger get the original.
void SslvpnLogWriteW(int level, const char16_t* message) {
    if (message == nullptr) return;
    HeapText<char> narrow(WideToUtf8Alloc(message));
    const SslvpnLogLevelInfo* info = SslvpnLogLevelInfoOf(level);
    WriteTraceLine(info, info != nullptr ? info->wideLine : 0, narrow != nullptr ? narrow.get() : "");
    WriteSuiteSinks(level, message, [message] { OutputDebugStringW(message); });
}

// The text is formatted in full before any sink is asked whether it wants the line. A null format
// becomes an empty text, not null, so an empty line is still written.
void SslvpnLogArgs(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = SslvpnLogFormat(format, args);
    va_end(args);
    SslvpnLogWrite(level, message.c_str());
}

void SslvpnLogWArgs(int level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::u16string message = SslvpnLogFormatW(format, args);
    va_end(args);
    SslvpnLogWriteW(level, message.c_str());
}
