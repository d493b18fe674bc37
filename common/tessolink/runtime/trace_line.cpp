/*
 * Builds the text around a trace message by writing straight into buffers the caller owns. The
 * small Put helpers write at a given position and return the position after it, so a line grows by
 * passing that pointer from step to step, and the composers return the distance from the start. No
 * capacity is checked here: the ident, name and level text are cut to fixed limits before they are
 * copied, which keeps a prefix within its buffer.
 */
#include "common/tessolink/runtime/trace_line.h"

#include <cstring>

#include "common/tessolink/runtime/trace_log.h"

namespace tessolink::trace {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Fills from the last place backwards, so 7 with width 2 gives "07"; digits beyond the width are
// dropped, so 123 gives "23".
char* PutDigits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

char* PutDecimal(char* out, uint64_t value) {
    // The largest 64-bit value has 20 digits. They come out lowest first and are copied back in
    // reverse; the do loop makes 0 print as "0".
    char scratch[20];
    int n = 0;
    do {
        scratch[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = scratch[--n];
    return out;
}

char* PutSignedDecimal(char* out, int64_t value) {
    if (value < 0) {
        *out++ = '-';
        // Negating as unsigned stays defined for the smallest int64_t, whose magnitude does not
        // fit in the signed type.
        return PutDecimal(out, 0 - static_cast<uint64_t>(value));
    }
    return PutDecimal(out, static_cast<uint64_t>(value));
}

char* PutText(char* out, const char* text, size_t length) {
    // A null text comes with length 0 and must not reach memcpy.
    if (length == 0) return out;
    std::memcpy(out, text, length);
    return out + length;
}

char* PutFieldText(char* out, const char* text, size_t length) {
    if (length <= kFieldTextLimit) return PutText(out, text, length);
    out = PutText(out, text, kFieldTextCut);
    return PutText(out, "...", 3);
}

size_t BoundedLength(const char* text, size_t limit) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

}  // namespace

size_t ComposeTimeField(const TraceTime& time, char* out) {
    char* p = out;
    *p++ = '[';
    p = PutDigits(p, static_cast<unsigned>(time.year), 4);
    *p++ = '-';
    p = PutDigits(p, static_cast<unsigned>(time.month), 2);
    *p++ = '-';
    p = PutDigits(p, static_cast<unsigned>(time.day), 2);
    *p++ = ' ';
    p = PutDigits(p, static_cast<unsigned>(time.hour), 2);
    *p++ = ':';
    p = PutDigits(p, static_cast<unsigned>(time.minute), 2);
    *p++ = ':';
    p = PutDigits(p, static_cast<unsigned>(time.second), 2);
    *p++ = '.';
    p = PutDigits(p, time.fraction100ns % 10000000u, 7);
    p = PutText(p, " UTC", 4);
    const int32_t offset = time.offsetSeconds;
    // Widened before the sign change, so the smallest int32_t cannot overflow. An offset of -12600
    // has magnitude 12600: 12600 / 3600 is 3 and 12600 % 3600 / 60 is 30, printed "-03:30".
    const unsigned magnitude = static_cast<unsigned>(offset < 0 ? -static_cast<int64_t>(offset) : offset);
    *p++ = offset < 0 ? '-' : '+';
    p = PutDigits(p, magnitude / 3600 % 100, 2);
    *p++ = ':';
    p = PutDigits(p, magnitude % 3600 / 60, 2);
    p = PutText(p, "] ", 2);
    return static_cast<size_t>(p - out);
}

size_t ComposeLinePrefix(const LinePrefix& prefix, char* out) {
    const uint64_t flags = prefix.flags;
    char* p = out;
    if ((flags & kTraceNoTime) == 0 && prefix.time != nullptr) p += ComposeTimeField(*prefix.time, p);

    const bool showProcess = (flags & kTraceNoProcessId) == 0;
    const bool showThread = (flags & kTraceNoThreadId) == 0;
    if (showProcess || showThread) {
        *p++ = '[';
        if (showProcess) p = PutDecimal(p, prefix.processId);
        *p++ = ':';
        if (showThread) p = PutDecimal(p, prefix.threadId);
        p = PutText(p, "] ", 2);
    }

    if ((flags & kTraceNoFieldBlock) == kTraceNoFieldBlock) return static_cast<size_t>(p - out);
    const size_t identLength = prefix.identLength < 31 ? prefix.identLength : 31;
    const bool showIdent = (flags & kTraceNoIdent) == 0 && identLength > 0 && prefix.ident != nullptr;
    const bool showNameAndLine = (flags & kTraceNoNameAndLine) == 0;
    const size_t nameLength = prefix.name != nullptr ? std::strlen(prefix.name) : 0;
    const size_t levelLength = BoundedLength(prefix.levelText, kLevelTextLimit);
    const bool showLevel = (flags & kTraceNoLevel) == 0 && levelLength > 0;
    if (!showIdent && !(showNameAndLine && nameLength > 0) && !showLevel) return static_cast<size_t>(p - out);

    *p++ = '[';
    if (showIdent) {
        p = PutText(p, prefix.ident, identLength);
        *p++ = ' ';
    }
    if (showNameAndLine) {
        p = PutFieldText(p, prefix.name, nameLength);
        *p++ = ' ';
        p = PutSignedDecimal(p, prefix.line);
        *p++ = ' ';
    }
    if (showLevel) {
        p = PutText(p, prefix.levelText, levelLength);
        *p++ = ' ';
    }
    // Each part ends in a blank and at least one was written, so the last blank becomes the
    // bracket.
    p[-1] = ']';
    *p++ = ' ';
    return static_cast<size_t>(p - out);
}

size_t ComposeDumpHeader(size_t dumpLength, char* out) {
    char* p = PutText(out, " length=", 8);
    p = PutDecimal(p, dumpLength);
    p = PutText(p, "\r\n", 2);
    return static_cast<size_t>(p - out);
}

size_t ComposeDumpRow(const uint8_t* data, size_t dumpLength, size_t offset, char* out) {
    char* p = out;
    const auto offset32 = static_cast<uint32_t>(offset);
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kHexDigits[(offset32 >> shift) & 0xF];
    p = PutText(p, "  ", 2);
    // The offset must be below dumpLength, or the subtraction wraps. A 20-byte dump has a second
    // row of 4 bytes, and twelve blank triples keep its character column in place.
    const size_t rowLength = dumpLength - offset < 16 ? dumpLength - offset : 16;
    for (size_t i = 0; i < 16; ++i) {
        if (i < rowLength) {
            *p++ = kHexDigits[data[offset + i] >> 4];
            *p++ = kHexDigits[data[offset + i] & 0xF];
            *p++ = ' ';
        } else {
            p = PutText(p, "   ", 3);
        }
    }
    p = PutText(p, "  ", 2);
    for (size_t i = 0; i < rowLength; ++i) {
        const uint8_t byte = data[offset + i];
        *p++ = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    p = PutText(p, "\r\n", 2);
    return static_cast<size_t>(p - out);
}

}  // namespace tessolink::trace
