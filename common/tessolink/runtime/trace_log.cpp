/*
 * Collects trace lines from many threads in one staging buffer and passes them to a log file, an
 * error file, a memory ring, the debugger and the console. A line is formatted before the lock is
 * taken, then staged and handed out under it, so lines do not mix. One process-wide state holds
 * files, buffer and settings; the atomics beside it let writers leave early. A watcher thread
 * flushes after a pause in writing and rereads registry settings. Lines are dropped until an open
 * succeeds; close flushes, resets the state and then waits for the watcher.
 */
#include "common/tessolink/runtime/trace_log.h"

#include <cstring>
#include <mutex>
#include <string>

#include "common/tessolink/runtime/trace_entry_name.h"
#include "common/tessolink/runtime/trace_files.h"
#include "common/tessolink/runtime/trace_format.h"
#include "common/tessolink/runtime/trace_line.h"
#include "common/tessolink/runtime/trace_names.h"
#include "common/tessolink/runtime/trace_registry.h"
#include "common/tessolink/runtime/trace_rotation_header.h"
#include "common/tessolink/runtime/trace_sinks.h"
#include "common/tessolink/runtime/trace_time.h"
#include "common/tessolink/runtime/trace_watcher.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/errors.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace tessolink::trace {

// Zero before the first open and after a close, so the sink test in TraceFormatLine then drops the
// line. The code here stores it under the trace lock but also reads it without.
std::atomic<uint64_t> TraceFlags{0};

namespace {

constexpr size_t kStagingSize = 0x20000;
// The gap up to kStagingSize is 32768 bytes, more than the longest prefix (256) and message
// (16383) together. As the level is tested after each line and dump row, a line normally fits
// without being split over two writes.
constexpr size_t kStagingFlushAt = 0x18000;
constexpr size_t kSinkPieceSize = 2048;
constexpr size_t kIdentLimit = 31;
constexpr size_t kPathLimit = 259;
constexpr int kWatcherIntervalMs = 300;
// Together with the watcher interval this bounds how long a quiet log holds lines back: a line
// that is 100 ms old at one wake is not yet past the limit and goes out at the next, 300 ms later.
constexpr int64_t kIdleFlushMs = 100;
// The time this source file was compiled, so a build that does not recompile it keeps the old
// stamp.
constexpr const char* kBuildStamp = __DATE__ " " __TIME__;
constexpr uint64_t kSettingsCheckMs = 11000;
constexpr uint64_t kRegistryDefaultSizeMB = 512;
constexpr uint64_t kRegistryDefaultFlags = 0x10F;

// Read and changed only under TraceLock. The object outlives a close, so each open must set or
// clear the fields it relies on.
struct TraceState {
    bool open = false;
    std::string ident;
    size_t identLength = 0;
    std::string folder;
    std::string fileName;
    uint64_t sizeMB = 0;
    // "SOFTWARE\kvclog\<name>" when the settings come from the registry (trace_registry.h), else empty.
    std::string registryPath;
    uint64_t lastSettingsCheck = 0;  // tick count of the watcher's last read of the registry settings
    TraceFileNames names;
    // The file of the pair (or the single file) now written to; rotation switches it. Empty while
    // no usable file name was given.
    std::string currentLog;
    std::string currentError;
    TraceFile logFile;
    TraceFile errorFile;
    TraceBuffer staging;
    // Bytes of the staging buffer not yet written out, 0 to kStagingSize.
    size_t staged = 0;
    // Empty when the flag is off, and possibly also when it is on, so users test the ring as well
    // as the flag.
    std::optional<MemoryRing> ring;
    std::unique_ptr<TraceWatcher> watcher;
    uint32_t processId = 0;  // asked once: it costs a system call
};

// The trace lock and the state live for the whole process: a writer or the watcher may still be on its
// way in while the log closes, and finds it closed under the lock instead of finding the lock gone.
std::recursive_mutex& TraceLock() {
    // Recursive because open, close and a settings change trace a line of their own while they
    // hold it.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

TraceState& State() {
    static auto* state = new TraceState;
    return *state;
}

// Writers test these without the lock, and again under it.
std::atomic<bool> g_open{false};
std::atomic<int64_t> g_lastWriteMs{0};

// "%localappdata%" and the empty folder stand for the two usual places.
std::string ResolveFolder(const char* folder) {
    std::string resolved;
    if (folder != nullptr && _stricmp(folder, "%localappdata%") == 0) {
        WCHAR path[MAX_PATH] = {};
        // A failed lookup leaves the result empty and so falls through to the executable's folder
        // below.
        if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) == 0 &&
            path[0] != 0) {
            resolved = standin::Utf16ToUtf8(path) + "\\KesvaClient\\logs\\trace\\";
        }
    } else if (folder != nullptr) {
        resolved = folder;
    }
    // Also reached for a null or empty folder. "C:\app\host.exe" gives "C:\app\logs\trace\"; a
    // path without a backslash gives the relative "logs\trace\".
    if (resolved.empty()) {
        const std::string exe = HostExecutablePathUtf8();
        const size_t slash = exe.find_last_of('\\');
        resolved = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "logs\\trace\\";
    }
    return resolved;
}

// --- writing, all under the lock ---

void TraceRotate(TraceState& state, TraceFile& file, std::string& current, const std::string& name1,
                 const std::string& name2) {
    file.Close();
    // Alternates between the pair: name1 is followed by name2, anything else by name1. The file
    // switched to is deleted, so its old lines go while those of the file just closed stay.
    current = current != name1 ? name1 : name2;
    DeleteTraceFile(current);
    // Without the file sink the switch is made but no new file is started.
    if ((TraceFlags.load(std::memory_order_relaxed) & kTraceFileSink) == 0) return;
    if (!TraceOpenFile(file, current)) return;
    ReloadTimeZoneNow();
    TraceTime now{};
    CurrentTraceTime(now);
    RotationHeader header;
    header.zoneName = StandardZoneNameNow();
    header.buildStamp = kBuildStamp;
    header.secondsSinceStart = static_cast<int>(GetTickCount64() / 1000);
    header.year = now.year;
    header.month = now.month;
    header.day = now.day;
    header.hour = now.hour;
    header.minute = now.minute;
    header.second = now.second;
    // Units of 100 ns to milliseconds: 1234567 becomes 123.
    header.millisecond = static_cast<int>(now.fraction100ns / 10000);
    header.flags = TraceFlags.load(std::memory_order_relaxed);
    header.sizeMB = state.sizeMB;
    header.memory = state.ring ? state.ring->Address() : nullptr;
    const std::string text = FormatRotationHeader(header);
    // Written directly and not staged: when the log rotates, TraceWriteStaging is still at work
    // and sets the staged count to 0 afterwards, which would discard a staged header.
    file.Write(text.data(), text.size());
}

void TraceWriteStaging(TraceState& state) {
    if (state.staged == 0) return;
    TraceOpenFile(state.logFile, state.currentLog);
    if (state.logFile.IsOpen()) {
        state.logFile.Write(state.staging.get(), state.staged);
        // Tested after the write, so a file can pass the limit by part of one staging buffer
        // before it is rotated.
        if (ReachesSizeLimit(state.logFile.Count(), state.sizeMB)) {
            TraceRotate(state, state.logFile, state.currentLog, state.names.log1, state.names.log2);
        }
    }
    state.staged = 0;  // a file that cannot be opened drops its lines
}

void TraceFlushIfFull(TraceState& state) {
    if (state.staged > kStagingFlushAt) TraceWriteStaging(state);
}

// Copies as much as fits and writes the buffer out whenever it is full, so a text of any length
// gets through. With 16 bytes of room, a text of 100 bytes is stored as 16 and, after the write,
// 84.
void Stage(TraceState& state, const char* data, size_t length) {
    while (length > 0) {
        if (state.staged == kStagingSize) TraceWriteStaging(state);
        const size_t room = kStagingSize - state.staged;
        const size_t n = length < room ? length : room;
        std::memcpy(state.staging.get() + state.staged, data, n);
        state.staged += n;
        data += n;
        length -= n;
    }
}

// The order matters: staged lines must reach the log file's stream before that stream is flushed.
void FlushLocked(TraceState& state) {
    TraceWriteStaging(state);
    state.logFile.Flush();
    state.errorFile.Flush();
}

// Writes an error line to its own file at once, without staging, so it is there even if the
// process ends before the next flush. The line also stays in the normal log; a dump is not
// repeated here.
void TraceWriteErrorFile(TraceState& state, const char* prefix, size_t prefixLength, const char* message,
                         size_t messageLength) {
    if (!TraceOpenFile(state.errorFile, state.currentError)) return;
    const size_t length = prefixLength + messageLength + 2;
    // One buffer for the whole line, so that it goes out in a single write.
    TraceBuffer line = AllocateTraceBuffer(length);
    if (!line) {
        std::fputs("Memory allocation error\n", stderr);
        return;
    }
    std::memcpy(line.get(), prefix, prefixLength);
    std::memcpy(line.get() + prefixLength, message, messageLength);
    std::memcpy(line.get() + prefixLength + messageLength, "\r\n", 2);
    state.errorFile.Write(line.get(), length);
    state.errorFile.Flush();
    if (ReachesSizeLimit(state.errorFile.Count(), state.sizeMB)) {
        TraceRotate(state, state.errorFile, state.currentError, state.names.error1, state.names.error2);
    }
}

// The text of a line as the debugger and console receive it, in pieces of about 2 KiB during a dump.
class SinkPieces {
public:
    // The level text is kept as a pointer and must outlive the object, which is a local of
    // TraceFormatLine. With neither debugger nor console wanted, nothing is collected.
    SinkPieces(uint64_t flags, const char* levelText)
        : flags_(flags), levelText_(levelText), active_((flags & (kTraceDebugger | kTraceConsole)) != 0) {}
    void Add(const char* data, size_t length) {
        if (active_) text_.append(data, length);
    }
    void HandOverIfLarge() {
        // Checked after each dump row, so a long dump does not pile up in memory as one string.
        if (text_.size() > kSinkPieceSize) HandOver();
    }
    void HandOver() {
        if (!active_ || text_.empty()) return;
        // The flag tells the sink whether this piece begins the line or continues it.
        TraceSinkLine(flags_, levelText_, text_.c_str(), text_.size(), first_);
        first_ = false;
        text_.clear();
    }

private:
    uint64_t flags_;
    const char* levelText_;
    bool active_;
    bool first_ = true;
    std::string text_;
};

void TraceFormatLine(const void* dumpData, size_t dumpLength, const char* name, int line,
                     const char* levelText, const char* format, va_list arguments) {
    // Pairs with the release store in OpenLocked: a thread that sees the log open also sees the
    // flags stored before it.
    if (!g_open.load(std::memory_order_acquire)) return;
    if ((TraceFlags.load(std::memory_order_relaxed) & kTraceSinks) == 0) return;
    // The watcher needs the time of the last write to the millisecond; writers on many threads storing
    // it at every line would fight over it.
    const int64_t now = SteadyMilliseconds();
    if (g_lastWriteMs.load(std::memory_order_relaxed) != now)
        g_lastWriteMs.store(now, std::memory_order_relaxed);
    // Compared by content, so any string equal to the error level counts, whatever its address.
    const bool errorLine = levelText != nullptr && std::strcmp(levelText, kLevelError) == 0;

    ReloadTimeZoneIfDue(static_cast<uint64_t>(now));
    TraceTime time{};
    CurrentTraceTime(time);
    char message[kMessageCapacity];
    // Formatted before the lock, so slow formatting does not hold up other writers. The time was
    // read earlier still, so two threads' lines can land in the file slightly out of time order.
    // This consumes the argument list, which cannot be read again.
    const size_t messageLength = TraceFormatMessage(message, sizeof message, format, arguments);

    std::lock_guard<std::recursive_mutex> guard(TraceLock());
    TraceState& state = State();
    const uint64_t flags = TraceFlags.load(std::memory_order_relaxed);
    // Tested again because a close or a settings change may have come in between; the flags read
    // here hold for the rest of the line.
    if (!state.open || (flags & kTraceSinks) == 0) return;

    LinePrefix fields;
    fields.flags = flags;
    fields.time = &time;
    fields.processId = state.processId;
    fields.threadId = GetCurrentThreadId();
    fields.ident = state.ident.c_str();
    fields.identLength = state.identLength;
    fields.name = name;
    fields.line = line;
    fields.levelText = levelText;
    char prefix[kPrefixCapacity];
    const size_t prefixLength = ComposeLinePrefix(fields, prefix);

    // The ring gets the prefix and message only, neither a line end nor a dump.
    if ((flags & kTraceMemoryRing) != 0 && state.ring)
        state.ring->Add(prefix, prefixLength, message, messageLength);

    SinkPieces pieces(flags, levelText);
    Stage(state, prefix, prefixLength);
    Stage(state, message, messageLength);
    pieces.Add(prefix, prefixLength);
    pieces.Add(message, messageLength);
    const bool dump = dumpData != nullptr && dumpLength > 0;
    if (!dump) {
        Stage(state, "\r\n", 2);
        pieces.Add("\r\n", 2);
    } else {
        // One row's size also holds the header: " length=", up to 20 digits and CR LF make at most
        // 30 characters.
        char text[kDumpRowSize];
        size_t n = ComposeDumpHeader(dumpLength, text);
        Stage(state, text, n);
        pieces.Add(text, n);
        const auto* bytes = static_cast<const uint8_t*>(dumpData);
        // The lock is held over all rows, so no other thread's line lands inside a dump. The bytes
        // are read here and must stay valid until the call returns.
        for (size_t offset = 0; offset < dumpLength; offset += 16) {
            n = ComposeDumpRow(bytes, dumpLength, offset, text);
            Stage(state, text, n);
            pieces.Add(text, n);
            // Without this test at each row, a large dump would run the buffer up to its full
            // size.
            TraceFlushIfFull(state);
            pieces.HandOverIfLarge();
        }
    }
    TraceFlushIfFull(state);
    pieces.HandOver();

    if (errorLine) TraceWriteErrorFile(state, prefix, prefixLength, message, messageLength);
}

// For the log's own messages, which have no name and pass a fixed number as their line.
void TraceFormatLineArgs(int line, const char* levelText, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    TraceFormatLine(nullptr, 0, nullptr, line, levelText, format, arguments);
    va_end(arguments);
}

// Callers close the files first, or run before they are opened.
void TraceDeleteLogFiles(TraceState& state) {
    DeleteTraceFile(state.names.log);
    DeleteTraceFile(state.names.log1);
    DeleteTraceFile(state.names.log2);
    DeleteTraceFile(state.currentError);
}

// Builds the file names and picks the current files, as the open does and a new size limit does again.
DWORD TraceChooseFiles(TraceState& state, uint64_t flags) {
    const DWORD error = TraceBuildFileNames(state.folder, state.fileName, flags, state.processId, state.names);
    if (error != ERROR_SUCCESS) return error;
    // A size limit selects one file of a pair for rotation; size 0 selects the single files.
    if (state.sizeMB != 0) {
        state.currentLog = TraceChooseRotationFile(state.names.log1, state.names.log2, state.sizeMB);
        state.currentError = TraceChooseRotationFile(state.names.error1, state.names.error2, state.sizeMB);
    } else {
        state.currentLog = state.names.log;
        state.currentError = state.names.error;
    }
    return ERROR_SUCCESS;
}

// New registry settings: the files are closed (the next write opens them again), the flags' sinks and the
// size limit take effect, and the change is traced whatever the info bit says.
void TraceApplyRegistrySettings(TraceState& state, uint64_t flags, uint64_t sizeMB) {
    // Lines staged under the old settings go to the old file before the flags, size and names
    // change.
    FlushLocked(state);
    state.logFile.Close();
    state.errorFile.Close();
    if (flags != TraceFlags.load(std::memory_order_relaxed)) {
        TraceFlags.store(flags, std::memory_order_relaxed);
        if ((flags & kTraceFileSink) == 0) TraceDeleteLogFiles(state);
        // A ring that already exists is kept, with its contents and address, when other flags
        // change.
        if ((flags & kTraceMemoryRing) != 0 && !state.ring) state.ring = MemoryRing::Create();
        if ((flags & kTraceMemoryRing) == 0) state.ring.reset();
        // Bit 28 installs nothing here, as at open: the platform has no unhandled-exception filter.
    }
    if (sizeMB != state.sizeMB) {
        state.sizeMB = sizeMB;
        if (IsUsableTraceFileName(state.fileName.c_str())) TraceChooseFiles(state, flags);
    }
    TraceTime now{};
    CurrentTraceTime(now);
    // Traced after the new flags are stored, so it goes to the new sinks, and nowhere if they name
    // none. The casts matter: %x and %d take an int, and a 64-bit argument would not match them.
    TraceFormatLineArgs(689, kLevelInfo,
                        "(%s, %ds) setting changed at %04d-%02d-%02d %02d:%02d:%02d.%03d type: %x size: %d memory: %p",
                        kBuildStamp, static_cast<int>(GetTickCount64() / 1000), now.year, now.month, now.day,
                        now.hour, now.minute, now.second, static_cast<int>(now.fraction100ns / 10000),
                        static_cast<unsigned>(flags), static_cast<int>(sizeMB),
                        state.ring ? state.ring->Address() : nullptr);
}

// Every 11 seconds of the process clock, while the settings come from the registry.
void TraceReloadRegistrySettingsIfDue() {
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> guard(TraceLock());
        TraceState& state = State();
        const uint64_t now = GetTickCount64();
        // The unsigned difference is in milliseconds. After a check at 5000, a wake at 15900 gives
        // 10900 and returns; the next at 16200 gives 11200 and goes on.
        if (!state.open || state.registryPath.empty() || now - state.lastSettingsCheck < kSettingsCheckMs) return;
        // Set before the read, so a slow read is not started again at the next wake.
        state.lastSettingsCheck = now;
        path = state.registryPath;
    }
    // The same starting values as in TraceLogOpenWithRegistry, so a value the read leaves
    // untouched does not look like a change after such an open.
    uint64_t flags = 0;
    uint64_t sizeMB = kRegistryDefaultSizeMB;
    TraceReadRegistryFlagSize(path, flags, sizeMB);  // outside the trace lock, which every writer takes
    std::lock_guard<std::recursive_mutex> guard(TraceLock());
    TraceState& state = State();
    // The lock was released during the read: the log may have been closed, or opened again under
    // another name, and these values would then belong to the wrong log.
    if (!state.open || state.registryPath != path) return;
    if (flags == TraceFlags.load(std::memory_order_relaxed) && sizeMB == state.sizeMB) return;
    TraceApplyRegistrySettings(state, flags, sizeMB);
}

// The watcher's work at each wake.
void TraceSettingsWatcher() {
    // Under steady writing this does not fire, and the staging level triggers the writes instead.
    if (SteadyMilliseconds() - g_lastWriteMs.load(std::memory_order_relaxed) > kIdleFlushMs) TraceFlush();
    TraceReloadRegistrySettingsIfDue();
}

// Steps of the open that need the lock; the header is written after them.
int OpenLocked(TraceState& state, const std::string& folder, const char* fileName, const char* ident,
               uint64_t flags, uint64_t sizeMB) {
    // An open log counts as success and keeps its settings; only the last error tells the caller
    // that this call changed nothing.
    if (state.open) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 1;
    }
    const bool fileUsable = IsUsableTraceFileName(fileName);
    if (ident == nullptr || ident[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    state.ident.assign(ident, strnlen(ident, kIdentLimit));
    state.identLength = (flags & kTraceNoIdent) != 0 ? 0 : state.ident.size();
    state.folder = folder.substr(0, kPathLimit);
    state.fileName =
        fileName != nullptr ? std::string(fileName, strnlen(fileName, kPathLimit)) : std::string();
    state.sizeMB = sizeMB;
    state.processId = GetCurrentProcessId();
    state.names = TraceFileNames{};
    state.currentLog.clear();
    state.currentError.clear();
    // An unusable file name is not an error: the open goes on without file names, and the other
    // sinks can still work.
    if (fileUsable) {
        const DWORD error = TraceChooseFiles(state, flags);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return 0;
        }
        if ((flags & kTraceDeleteAtOpen) != 0) TraceDeleteLogFiles(state);
    }
    state.lastSettingsCheck = GetTickCount64();

    // The buffer is kept over a close, so a later open in the same process uses it again.
    if (!state.staging) state.staging = AllocateTraceBuffer(kStagingSize);
    if (!state.staging) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    state.staged = 0;
    if ((flags & kTraceMemoryRing) != 0) state.ring = MemoryRing::Create();

    // Without the watcher, lines are written when 96 KiB are staged, and at flush and close.
    state.watcher = TraceWatcher::Start(std::chrono::milliseconds(kWatcherIntervalMs), TraceSettingsWatcher);
    TraceFlags.store(flags, std::memory_order_relaxed);
    state.open = true;
    // Last, because writers test this without the lock and must then find the flags in place.
    g_open.store(true, std::memory_order_release);
    return 1;
}

}  // namespace

int TraceLogOpen(const char* folder, const char* fileName, const char* ident, uint64_t flags,
                 uint64_t sizeMB) {
    const std::string resolved = ResolveFolder(folder);
    // A folder given by the caller must end in a backslash: "C:\logs\" passes and "C:\logs" fails.
    if (resolved.empty() || resolved.back() != '\\') {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }

    std::lock_guard<std::recursive_mutex> guard(TraceLock());
    TraceState& state = State();
    if (state.open) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 1;
    }
    // Taken before the files are chosen and the watcher starts, so the header shows when the open
    // began.
    TraceTime opened{};
    CurrentTraceTime(opened);
    if (OpenLocked(state, resolved, fileName, ident, flags, sizeMB) == 0) return 0;

    ReloadTimeZoneNow();
    if ((flags & kTraceInfo) != 0) {
        const std::string zone = StandardZoneNameNow();
        // Traced like any other line, under the lock still held, so no other thread's line comes
        // before it.
        TraceFormatLineArgs(
            1354, kLevelInfo,
            "(Time Zone: %s) (%s, %ds) %04d-%02d-%02d %02d:%02d:%02d.%03d type: %x size: %d memory: %p",
            zone.c_str(), kBuildStamp, static_cast<int>(GetTickCount64() / 1000), opened.year, opened.month,
            opened.day, opened.hour, opened.minute, opened.second,
            static_cast<int>(opened.fraction100ns / 10000), static_cast<unsigned>(flags),
            static_cast<int>(sizeMB), state.ring ? state.ring->Address() : nullptr);
    }
    return 1;
}

void TraceLogClose() {
    // Outlives the locked block below, so the watcher can be stopped after the lock is free.
    std::unique_ptr<TraceWatcher> watcher;
    {
        std::lock_guard<std::recursive_mutex> guard(TraceLock());
        TraceState& state = State();
        if (!state.open) return;
        // Must come before the state is reset, as TraceFormatLine drops lines once the log is
        // closed; the flush after it then takes this line along.
        TraceFormatLineArgs(1413, kLevelInfo, "trace stopped");
        FlushLocked(state);
        state.ring.reset();
        // Closed now, not at process end: a later open in this process (a reload of the library) must be
        // able to open the files again, and must not write through a stale stream.
        state.logFile.Close();
        state.errorFile.Close();
        if (!state.registryPath.empty()) {
            // Starts from the current flags, so they decide if the read leaves the value
            // untouched. The files were closed just above and can be deleted.
            uint64_t registryFlags = TraceFlags.load(std::memory_order_relaxed);
            uint64_t ignoredSize = 0;
            TraceReadRegistryFlagSize(state.registryPath, registryFlags, ignoredSize);
            if ((registryFlags & kTraceFileSink) == 0) TraceDeleteLogFiles(state);
        }
        TraceFlags.store(0, std::memory_order_relaxed);
        state.registryPath.clear();
        state.ident.clear();
        state.identLength = 0;
        state.fileName.clear();
        state.currentLog.clear();
        state.currentError.clear();
        state.open = false;
        g_open.store(false, std::memory_order_release);
        // Moving it out empties the state's pointer, so another thread can open the log with a new
        // watcher while this one is still being waited for.
        watcher = std::move(state.watcher);
    }
    watcher.reset();  // stops it and waits for it, outside the lock that its flush takes
}

int TraceLogOpenWithRegistry(const char* name, bool inLocalAppData) {
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> guard(TraceLock());
        TraceState& state = State();
        // Here an open log gives 0, whereas TraceLogOpen returns 1 for it.
        if (state.open) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return 0;
        }
        if (name == nullptr || name[0] == '\0') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        state.registryPath = TraceRegistryPath(name);
        path = state.registryPath;
    }
    // The user's local application data + "\KesvaClient\logs\trace\", or the host executable's folder +
    // "logs\trace\" (also when the user has no such folder).
    const std::string folder = ResolveFolder(inLocalAppData ? "%localappdata%" : nullptr);
    // Flags of 0 still open the log: no line is written, but the watcher goes on reading the
    // registry and can switch sinks on later.
    uint64_t flags = 0;
    uint64_t sizeMB = kRegistryDefaultSizeMB;
    TraceReadRegistryFlagSize(path, flags, sizeMB);
    // The name serves three times: as registry key, as file name ("abc" gives "abc.log") and as
    // ident.
    const std::string fileName = std::string(name) + ".log";
    return TraceLogOpen(folder.c_str(), fileName.c_str(), name, flags, sizeMB);
}

void TraceReadRegistrySettings(const char* name, uint64_t* flag, uint64_t* size) {
    uint64_t flags = kRegistryDefaultFlags;
    uint64_t sizeMB = kRegistryDefaultSizeMB;
    // A null name still delivers the defaults, with the last error set.
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        const std::string path = TraceRegistryPath(name);
        {
            std::lock_guard<std::recursive_mutex> guard(TraceLock());
            // Storing the path ties the log to these settings: once it is open, the watcher
            // rereads them, and close consults them to decide on deleting the files.
            State().registryPath = path;
        }
        TraceReadRegistryFlagSize(path, flags, sizeMB);
    }
    // Either pointer may be null when the caller does not want that value.
    if (flag != nullptr) *flag = flags;
    if (size != nullptr) *size = sizeMB;
}

void TraceWrite(const void* dumpData, size_t dumpLength, int line, const char* levelText, const char* format,
                ...) {
    va_list arguments;
    va_start(arguments, format);
    TraceFormatLine(dumpData, dumpLength, nullptr, line, levelText, format, arguments);
    va_end(arguments);
}

void TraceWriteNamed(const void* dumpData, size_t dumpLength, const char* name, int line,
                     const char* levelText, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    TraceFormatLine(dumpData, dumpLength, name, line, levelText, format, arguments);
    va_end(arguments);
}

void TraceFlush() {
    std::lock_guard<std::recursive_mutex> guard(TraceLock());
    TraceState& state = State();
    // A closed log is left alone; the watcher can arrive here while a close is under way.
    if (state.open) FlushLocked(state);
}

LONG TraceCrashDumpFilter(void* /*exceptionPointers*/) {
    if ((TraceFlags.load(std::memory_order_relaxed) & kTraceInfo) != 0) {
        const std::string exe = HostExecutablePathUtf8();
        // The path is passed as an argument, not as the format, so a "%" in it is printed as it
        // stands.
        TraceFormatLineArgs(400, kLevelInfo, "%s", exe.c_str());
    }
    // Closing writes out the staged lines, which would be lost with the process.
    TraceLogClose();
    return 0;
}

}  // namespace tessolink::trace
