/*
 * Keeps recent lines in a fixed memory block and passes text on to the console and debugger. The
 * ring finds its place from the counter stored in the block itself, so the block can be read
 * without the object. Line output goes through TraceSinkLine, which decides on colour and splits
 * the text, and then through TraceSinkEmit, which tests the sink bits.
 */
#include "common/tessolink/runtime/trace_sinks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/debug_output.h"

namespace tessolink::trace {
namespace {

// The 15 characters and their NUL fill the 16 bytes exactly.
constexpr char kRingHead[MemoryRing::kHeadSize] = "TraceMemLogHead";

// The console colour of a level, as an ANSI escape; null for none.
const char* ColourOf(const char* levelText) {
    if (levelText == nullptr) return nullptr;
    while (*levelText == ' ') ++levelText;
    switch (*levelText) {
        case 'd':
            return "\x1b[1;32m";
        case 'e':
            return "\x1b[1;31m";
        case 'w':
            return "\x1b[1;33m";
        default:
            return nullptr;
    }
}

constexpr const char* kRestoreAttribute = "\x1b[0m";

}  // namespace

std::optional<MemoryRing> MemoryRing::Create() {
    TraceBuffer block = AllocateTraceBuffer(kBlockSize, true);
    if (!block) return std::nullopt;
    std::memcpy(block.get(), kRingHead, kHeadSize);
    return MemoryRing(std::move(block));
}

uint64_t MemoryRing::Count() const {
    uint64_t count;
    std::memcpy(&count, block_.get() + kHeadSize, sizeof count);
    return count;
}

const char* MemoryRing::Slot(size_t slot) const {
    return block_.get() + kHeadSize + 8 + (slot % kSlots) * kSlotSize;
}

// The counter is read and written back in separate steps, so two calls must not overlap. With a
// count of 1025 the line overwrites slot 1, and the counter becomes 1026.
void MemoryRing::Add(const char* first, size_t firstLength, const char* second, size_t secondLength) {
    uint64_t count = Count();
    char* slot = block_.get() + kHeadSize + 8 + (count % kSlots) * kSlotSize;
    ++count;
    std::memcpy(block_.get() + kHeadSize, &count, sizeof count);
    // One byte is kept for the NUL. Pieces of 100 and 1000 characters are stored as 100 and 923,
    // with the NUL at index 1023.
    const size_t room = kSlotSize - 1;
    const size_t a = firstLength < room ? firstLength : room;
    const size_t b = secondLength < room - a ? secondLength : room - a;
    std::memcpy(slot, first, a);
    std::memcpy(slot + a, second, b);
    slot[a + b] = '\0';
}

void TraceSinkEmit(uint64_t flags, const char* text, size_t length) {
    if (length == 0) return;
    if ((flags & kTraceConsole) != 0) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
    }
    // OutputDebugStringA takes no length, so the piece is copied to get a NUL at its end.
    if ((flags & kTraceDebugger) != 0) OutputDebugStringA(std::string(text, length).c_str());
}

void TraceSinkLine(uint64_t flags, const char* levelText, const char* text, size_t length, bool firstPiece) {
    const char* colour = (flags & kTraceNoColours) == 0 && firstPiece ? ColourOf(levelText) : nullptr;
    if (colour == nullptr) {
        TraceSinkEmit(flags, text, length);
        return;
    }
    const char* rowEnd = static_cast<const char*>(memmem(text, length, "\r\n", 2));
    // The row includes its CR LF: "abc\r\nxy" splits into 5 and 2 characters. Without a CR LF the
    // whole piece is the row, and the last call below gets length 0 and does nothing.
    const size_t rowLength = rowEnd != nullptr ? static_cast<size_t>(rowEnd - text) + 2 : length;
    // Masking out the debugger bit keeps the escape sequences out of the debugger's text.
    const uint64_t consoleOnly = flags & kTraceConsole;
    TraceSinkEmit(consoleOnly, colour, std::strlen(colour));
    TraceSinkEmit(flags, text, rowLength);
    TraceSinkEmit(consoleOnly, kRestoreAttribute, std::strlen(kRestoreAttribute));
    TraceSinkEmit(flags, text + rowLength, length - rowLength);
}

}  // namespace tessolink::trace
