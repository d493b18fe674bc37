/*
 * Keeps what callers log in memory so that tests can read it back. Handles come and go through the
 * initialise and deinitialise pair; the line functions format their text and record it along with
 * whether the handle was live, and Log gathers key and value pairs into an event. One process-wide
 * state holds all of it: a mutex guards the lists, and the two test switches are atomics.
 * Formatting and argument reading finish before the lock is taken.
 */
#include "platform/suite/utilsdll/logger.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/crt/printf.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/recent_records.h"

namespace standin::utilsdll {
namespace {

// Keys whose value the suite passes as an int; every other value is a wide string.
constexpr std::u16string_view kNumericKeys[] = {u"vpnstate"};

// A handle as handed out: the severity first, then what the stand-in keeps about it.
struct LoggerHandle {
    // Callers hold the address of this field, and the logger finds the wrapper again by comparing
    // that address.
    SuiteLogHandle visible;
    std::u16string featureId;
};
static_assert(offsetof(LoggerHandle, visible) == 0, "the severity must be the handle's first field");

size_t LineBytes(const LoggedLine& line) {
    return line.function.size() + TextBytes(line.format) + TextBytes(line.text);
}

// Counts each pair's fixed size plus both its texts, so a numeric value has a cost too.
size_t EventBytes(const LoggedEvent& event) {
    size_t bytes = event.values.size() * sizeof(LoggedValue);
    for (const LoggedValue& value : event.values) bytes += TextBytes(value.key) + TextBytes(value.text);
    return bytes;
}

struct LoggerState {
    std::mutex mutex;
    // Each handle is its own allocation, so growing the vector moves only the owning pointers and
    // the addresses given to callers stay valid.
    std::vector<std::unique_ptr<LoggerHandle>> handles;             // guarded by mutex; live handles
    RecentRecords<LoggedLine> lines{LineBytes};                     // guarded by mutex
    RecentRecords<LoggedEvent> events{EventBytes};                  // guarded by mutex
    RecentRecords<std::u16string> featureIds{TextBytes<char16_t>};  // guarded by mutex
    int deinitializeCalls = 0;                                      // guarded by mutex
    // Copied into a handle when it is made; handles that already exist keep their severity.
    std::atomic<uint32_t> newSeverity{6};
    std::atomic<bool> failInitialize{false};

    // Compares addresses without dereferencing the argument, so a null or released handle can be
    // asked about. The caller must hold the mutex.
    bool IsLive(const SuiteLogHandle* handle) const {
        return std::any_of(handles.begin(), handles.end(),
                           [&](const auto& live) { return &live->visible == handle; });
    }
};

// The state is deliberately not destroyed, so code that logs during static destruction at process
// exit still finds it.
LoggerState& TheLogger() {
    static auto* state = new LoggerState();
    return *state;
}

// Works in two passes, one to measure and one to write. Each pass reads its own copy of the
// arguments, because a va_list that has been walked cannot be used again.
std::u16string FormatWide(const WCHAR* format, va_list args) {
    if (format == nullptr) return {};
    va_list counting;
    va_copy(counting, args);
    const int length = _vscwprintf(format, counting);
    va_end(counting);
    // Covers an empty result as well as a format that cannot be measured.
    if (length <= 0) return {};
    // The extra character holds the terminator, and the resize below drops it again: a text of 3
    // characters gets a buffer of 4 and ends at length 3.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    va_list writing;
    va_copy(writing, args);
    const int written = _vsnwprintf(text.data(), text.size(), format, writing);
    va_end(writing);
    text.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return text;
}

void Record(const char* function, SuiteLogHandle* handle, const WCHAR* format, va_list args) {
    LoggedLine line{function, handle, format != nullptr ? std::u16string(format) : std::u16string(),
                    FormatWide(format, args)};
    LoggerState& state = TheLogger();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Looked up under the same lock as the append, so a release on another thread falls wholly
    // before or wholly after this record.
    line.handleLive = state.IsLive(handle);
    state.lines.Add(std::move(line));
}

bool IsNumericKey(std::u16string_view key) {
    return std::find(std::begin(kNumericKeys), std::end(kNumericKeys), key) != std::end(kNumericKeys);
}

}  // namespace

std::vector<LoggedLine> LoggedLines() {
    std::lock_guard<std::mutex> lock(TheLogger().mutex);
    return TheLogger().lines.Snapshot();
}

std::vector<LoggedEvent> LoggedEvents() {
    std::lock_guard<std::mutex> lock(TheLogger().mutex);
    return TheLogger().events.Snapshot();
}

std::vector<std::u16string> LoggerInitializations() {
    std::lock_guard<std::mutex> lock(TheLogger().mutex);
    return TheLogger().featureIds.Snapshot();
}

int LoggerDeinitializations() {
    std::lock_guard<std::mutex> lock(TheLogger().mutex);
    return TheLogger().deinitializeCalls;
}

size_t LiveLoggerHandles() {
    std::lock_guard<std::mutex> lock(TheLogger().mutex);
    return TheLogger().handles.size();
}

void SetNewHandleSeverity(uint32_t severity) { TheLogger().newSeverity.store(severity); }

void FailLoggerInitialize(bool fail) { TheLogger().failInitialize.store(fail); }

// Live handles and the two switches stay as they are, so a test that changed them has to restore
// them separately.
void ClearLoggerRecords() {
    std::lock_guard<std::mutex> lock(TheLogger().mutex);
    TheLogger().lines.Clear();
    TheLogger().events.Clear();
    TheLogger().featureIds.Clear();
    TheLogger().deinitializeCalls = 0;
}

}  // namespace standin::utilsdll

using standin::utilsdll::TheLogger;

extern "C" SuiteLogHandle* log_initialize(const WCHAR* featureId) {
    auto& state = TheLogger();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Recorded ahead of the failure checks, so refused attempts show up too; a null id appears as
    // an empty text.
    state.featureIds.Add(featureId != nullptr ? std::u16string(featureId) : std::u16string());
    if (featureId == nullptr || state.failInitialize.load()) return nullptr;
    auto handle = std::make_unique<standin::utilsdll::LoggerHandle>();
    handle->visible.severity = state.newSeverity.load();
    handle->featureId = featureId;
    state.handles.push_back(std::move(handle));
    // The local pointer is empty after the move, so the address has to come from the list.
    return &state.handles.back()->visible;
}

extern "C" void log_deinitialize(SuiteLogHandle* handle) {
    auto& state = TheLogger();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Counts every call, including those with a null or unknown handle.
    ++state.deinitializeCalls;
    // An unknown or already released handle is ignored rather than freed twice.
    std::erase_if(state.handles, [&](const auto& live) { return &live->visible == handle; });
}

// The level is not recorded. The arguments still belong to the caller, who must end them.
extern "C" void log_SSLVPN_V(SuiteLogHandle* handle, int level, const WCHAR* format, va_list args) {
    (void)level;
    standin::utilsdll::Record("log_SSLVPN_V", handle, format, args);
}

// Stringizing the name keeps the recorded function name equal to the exported one. Each expansion
// starts and ends its own argument list, since variable arguments can be handed on only as a
// va_list.
#define TS_LOGGER_FMT_FUNCTION(name)                              \
    extern "C" void name(SuiteLogHandle* handle, const WCHAR* format, ...) { \
        va_list args;                                             \
        va_start(args, format);                                   \
        standin::utilsdll::Record(#name, handle, format, args);   \
        va_end(args);                                             \
    }

TS_LOGGER_FMT_FUNCTION(log_debug_fmt)
TS_LOGGER_FMT_FUNCTION(log_info_fmt)
TS_LOGGER_FMT_FUNCTION(log_warning_fmt)
TS_LOGGER_FMT_FUNCTION(log_error_fmt)

#undef TS_LOGGER_FMT_FUNCTION

extern "C" void Log(DWORD eventId, int reserved, ...) {
    standin::utilsdll::LoggedEvent event{eventId, reserved, {}};
    va_list args;
    va_start(args, reserved);
    // A record holds a handful of pairs; the cap keeps a caller that forgot the null key from walking
    // the stack without end.
    constexpr size_t kMaximumPairs = 64;
    while (event.values.size() < kMaximumPairs) {
        const WCHAR* key = va_arg(args, const WCHAR*);
        if (key == nullptr) break;
        standin::utilsdll::LoggedValue value{key, false, 0, {}};
        // The key decides how the next argument is read, and a wrong type here would be undefined
        // behaviour. The arguments "vpnstate", 2, "user", "x" and a null key give the number 2 and
        // then the text "x". A new int-valued key therefore has to be added to kNumericKeys.
        if (standin::utilsdll::IsNumericKey(value.key)) {
            value.isNumber = true;
            value.number = va_arg(args, int);
        } else {
            const WCHAR* text = va_arg(args, const WCHAR*);
            // A null value is stored as an empty text and does not end the list as a null key
            // does.
            value.text = text != nullptr ? std::u16string(text) : std::u16string();
        }
        event.values.push_back(std::move(value));
    }
    va_end(args);
    auto& state = TheLogger();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.events.Add(std::move(event));
}
