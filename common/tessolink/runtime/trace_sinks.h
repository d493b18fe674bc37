// The trace log's sinks besides the files: the memory ring, the debugger and the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/tessolink/runtime/trace_buffer.h"

namespace tessolink::trace {

// The last 1024 lines in one block of 1 MiB + 24 bytes: the 16-byte head "TraceMemLogHead", a 64-bit
// line counter, then 1024 slots of 1024 bytes. Line n goes to slot n mod 1024 as a NUL-terminated text
// of at most 1023 characters (the line without its end and without dump rows).
class MemoryRing {
public:
    static constexpr size_t kSlots = 1024;
    static constexpr size_t kSlotSize = 1024;
    static constexpr size_t kHeadSize = 16;
    static constexpr size_t kBlockSize = kHeadSize + 8 + kSlots * kSlotSize;

    // Null when the block cannot be allocated.
    static std::optional<MemoryRing> Create();

    // The line from its two pieces (prefix and message).
    void Add(const char* first, size_t firstLength, const char* second, size_t secondLength);

    const void* Address() const { return block_.get(); }
    uint64_t Count() const;
    // The text in slot `slot`.
    const char* Slot(size_t slot) const;

private:
    explicit MemoryRing(TraceBuffer block) : block_(std::move(block)) {}
    TraceBuffer block_;
};

// Hands one piece of a line to the debugger (flag 0x400) and the console (flag 0x800). The first piece
// of a line has its first row coloured on the console after the level text ("d" green, "e" red,
// "w" yellow), unless the no-colours flag is set.
void TraceSinkLine(uint64_t flags, const char* levelText, const char* text, size_t length, bool firstPiece);

// Writes a text as it is to the console and to the debugger, as the flags ask.
void TraceSinkEmit(uint64_t flags, const char* text, size_t length);

}  // namespace tessolink::trace
