// The trace log: the library's one process-wide diagnostic log.
//
// Lines carry a time stamp, the process and thread ids and a field block (ident, name and line, level),
// then the message in the trace dialect (trace_format.h), optionally followed by a hex dump. They are
// staged in memory and written to two alternating files with a size limit; error lines are copied at
// once into an error file of their own. A memory ring, the debugger and the console are further sinks.
// A watcher thread writes staged lines out after 100 ms without writes.
//
// Every writer tests its level's bit in TraceFlags before it calls TraceWrite; TraceWrite itself only
// tests that the log is open and a sink is on.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace tessolink::trace {

// TraceFlags bits.
inline constexpr uint64_t kTraceInfo = 0x1;  // also gates the open header and the crash line
inline constexpr uint64_t kTraceDebug = 0x2;
inline constexpr uint64_t kTraceWarning = 0x4;
inline constexpr uint64_t kTraceError = 0x8;
inline constexpr uint64_t kTraceFileSink = 0x100;
inline constexpr uint64_t kTraceMemoryRing = 0x200;
inline constexpr uint64_t kTraceDebugger = 0x400;
inline constexpr uint64_t kTraceConsole = 0x800;
inline constexpr uint64_t kTraceSinks = 0xF00;
inline constexpr uint64_t kTraceDeleteAtOpen = 0x8000;
inline constexpr uint64_t kTraceNoTime = 0x10000;
inline constexpr uint64_t kTraceNoProcessId = 0x20000;
inline constexpr uint64_t kTraceNoThreadId = 0x40000;
inline constexpr uint64_t kTraceNoIdent = 0x80000;
inline constexpr uint64_t kTraceNoNameAndLine = 0x100000;
inline constexpr uint64_t kTraceNoLevel = 0x200000;
inline constexpr uint64_t kTraceNoColours = 0x400000;
inline constexpr uint64_t kTraceNoFieldBlock = 0xFF0000;
inline constexpr uint64_t kTracePidInNames = 0x1000000;
inline constexpr uint64_t kTraceCrashFilter = 0x10000000;

// Level texts. "  error" (exactly) marks an error line, which also goes to the error file.
inline constexpr const char* kLevelError = "  error";
inline constexpr const char* kLevelWarning = "warning";
inline constexpr const char* kLevelInfo = "   info";
inline constexpr const char* kLevelDebug = "  debug";

// The process-wide settings word: set at open, cleared at close, read by every writer without a lock.
extern std::atomic<uint64_t> TraceFlags;

// Opens the log. `folder` "%localappdata%" (any case) means the user's local application data +
// "\KesvaClient\logs\trace\"; null or "" means the host executable's folder + "logs\trace\"; any other
// folder must end in "\". A file name holding "\" or "/" leaves the log without files (its other sinks
// still work). `sizeMB` is the size limit of each file (0: one file, no rotation).
// Returns 1 when opened, 1 with last error ERROR_ALREADY_EXISTS when already open (nothing changes),
// 0 with ERROR_NOT_READY (21) for a folder not ending in "\", 0 with ERROR_INVALID_PARAMETER for an empty
// ident.
int TraceLogOpen(const char* folder, const char* fileName, const char* ident, uint64_t flags,
                 uint64_t sizeMB);

// Writes "trace stopped", flushes and closes both files, stops the watcher and clears the settings, so a
// later TraceLogOpen starts afresh. With a registry path, the files are deleted when the registry's "flag"
// (the current flags when it has none) lacks the file-sink bit.
void TraceLogClose();

// Opens the log with its settings from HKLM "SOFTWARE\kvclog\<name>" ("flag", default 0; "size", default
// 512): the file "<name>.log" in the user's local application data + "\KesvaClient\logs\trace\"
// (`inLocalAppData`) or the host executable's folder + "logs\trace\", with `name` as the ident. While it
// is open the watcher reads the settings again every 11 seconds of the process clock and applies a
// change. Returns 0 with ERROR_ALREADY_EXISTS when the log is open, 0 with ERROR_INVALID_PARAMETER for an
// empty name, else what TraceLogOpen returns.
int TraceLogOpenWithRegistry(const char* name, bool inLocalAppData);

// Makes HKLM "SOFTWARE\kvclog\<name>" the log's registry path and reads its settings: `flag` (default
// 0x10F) and `size` (default 512). A null name sets nothing and gives the defaults (ERROR_INVALID_PARAMETER).
void TraceReadRegistrySettings(const char* name, uint64_t* flag, uint64_t* size);

// One line without a name. `dumpData`/`dumpLength` add a hex dump below it.
void TraceWrite(const void* dumpData, size_t dumpLength, int line, const char* levelText, const char* format,
                ...);

// One line with a name (a function or file) in the field block.
void TraceWriteNamed(const void* dumpData, size_t dumpLength, const char* name, int line,
                     const char* levelText, const char* format, ...);

// Writes the staged lines and flushes both files.
void TraceFlush();

// The crash hook: logs the executable's path (with the info bit) and closes the log. Writes no memory
// dump: a full-memory dump would put the user's secrets in a file. Returns 0 (go on searching).
LONG TraceCrashDumpFilter(void* exceptionPointers);

// An outside hook that may receive trace lines.
using TraceHookCallback = void (*)(void* context, const void* dumpData, size_t dumpLength, const char* name,
                                   int line, const char* levelText, const char* format, va_list arguments);
void TraceSetHook(void* context, TraceHookCallback callback);
// The 64-bit value at the hook's context, read atomically; 0 without a context.
uint64_t TraceReadHookValue();
// Hands the line to the hook when one is set.
void TraceCallHook(const void* dumpData, size_t dumpLength, const char* name, int line, const char* levelText,
                   const char* format, ...);

}  // namespace tessolink::trace
