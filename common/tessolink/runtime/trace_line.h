// The parts of one trace line around its message: the time field, the id field and the field block
// before it, and the dump rows after it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessolink::trace {

// Room for the time, id and field parts of a line.
inline constexpr size_t kPrefixCapacity = 256;
// The message's capacity: a longer message ends in "...".
inline constexpr size_t kMessageCapacity = 16384;
// A level text has at most this many characters; a name or line text longer than kFieldTextLimit
// characters is cut to kFieldTextCut characters and "...".
inline constexpr size_t kLevelTextLimit = 16;
inline constexpr size_t kFieldTextLimit = 64;
inline constexpr size_t kFieldTextCut = 61;
// One dump row: offset, 16 hex pairs, the characters and CR LF.
inline constexpr size_t kDumpRowSize = 8 + 2 + 16 * 3 + 2 + 16 + 2;

// A moment in local time, as the time field shows it.
struct TraceTime {
    int year, month, day, hour, minute, second;
    uint32_t fraction100ns;  // 0..9999999
    int32_t offsetSeconds;   // local time minus UTC
};

struct LinePrefix {
    uint64_t flags = 0;
    const TraceTime* time = nullptr;  // needed unless the flags drop the time field
    uint32_t processId = 0;
    uint32_t threadId = 0;
    const char* ident = nullptr;  // with identLength characters
    size_t identLength = 0;
    const char* name = nullptr;  // null or "" for a line without a name
    int line = 0;
    const char* levelText = nullptr;
};

// Writes the time field, the id field and the field block into `out` (kPrefixCapacity bytes, no NUL)
// and returns their length.
size_t ComposeLinePrefix(const LinePrefix& prefix, char* out);

// The time field alone: "[YYYY-MM-DD hh:mm:ss.fffffff UTC+hh:mm] ". Returns its length (40).
size_t ComposeTimeField(const TraceTime& time, char* out);

// " length=N" and CR LF, the text that ends a line with a dump. Returns its length.
size_t ComposeDumpHeader(size_t dumpLength, char* out);

// The dump row of `data` (dumpLength bytes) that starts at `offset`, into `out` (kDumpRowSize bytes).
// Returns its length.
size_t ComposeDumpRow(const uint8_t* data, size_t dumpLength, size_t offset, char* out);

}  // namespace tessolink::trace
