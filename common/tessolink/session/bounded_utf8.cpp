/*
 * Turns UTF-16 into UTF-8 in two passes: the first measures how many whole code points fit the
 * limit, the second encodes exactly those units into storage of the measured size. Both passes
 * decode through the same function, so the measured size and the written size agree. The two
 * public forms differ only in where the bytes go, a string or the caller's buffer.
 */
#include "common/tessolink/session/bounded_utf8.h"

#include <cstdint>

namespace tessolink::session {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point at `at` and the units it takes.
char32_t CodePointAt(std::u16string_view text, size_t at, size_t& units) {
    const char16_t unit = text[at];
    units = 1;
    if (IsHigh(unit) && at + 1 < text.size() && IsLow(text[at + 1])) {
        units = 2;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[at + 1]) - 0xDC00);
    }
    if (IsHigh(unit) || IsLow(unit)) return kReplacement;
    return unit;
}

size_t Utf8Size(char32_t point) {
    if (point < 0x80) return 1;
    if (point < 0x800) return 2;
    if (point < 0x10000) return 3;
    return 4;
}

size_t Encode(char32_t point, char* out) {
    const size_t size = Utf8Size(point);
    if (size == 1) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    // Indexed by the sequence length. The loop fills the trailing bytes from the end, six bits
    // each, and the rest joins the lead: U+20AC becomes AC, then 82, then E2 in front.
    static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (size_t i = size - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (point & 0x3F));
        point >>= 6;
    }
    out[0] = static_cast<char>(kLead[size] | point);
    return size;
}

// The UTF-8 size of the longest prefix of whole code points that fits in `limit` - 1 bytes (no bound for
// a limit of 0 or below); `units` gets the UTF-16 units of that prefix.
size_t FittingPrefix(std::u16string_view text, int limit, size_t& units) {
    const bool bounded = limit > 0;
    // One byte is held back for the caller's NUL, so a limit of 1 leaves no room and gives the
    // empty text.
    const size_t room = bounded ? static_cast<size_t>(limit) - 1 : 0;
    size_t bytes = 0;
    units = 0;
    while (units < text.size()) {
        size_t taken = 0;
        const size_t size = Utf8Size(CodePointAt(text, units, taken));
        // Stops at the first code point that does not fit, even if a shorter one follows, so the
        // result stays a prefix: "a" and U+20AC with limit 4 give just "a", since 1 + 3 exceeds 3.
        if (bounded && bytes + size > room) break;
        bytes += size;
        units += taken;
    }
    return bytes;
}

// Writes without a bound: `units` must come from FittingPrefix on the same text, and `out` must
// hold the size it returned.
void EncodePrefix(std::u16string_view text, size_t units, char* out) {
    for (size_t at = 0; at < units;) {
        size_t taken = 0;
        out += Encode(CodePointAt(text, at, taken), out);
        at += taken;
    }
}

}  // namespace

std::string WideToUtf8Bounded(std::u16string_view text, int limit) {
    size_t units = 0;
    std::string out(FittingPrefix(text, limit, units), '\0');
    EncodePrefix(text, units, out.data());
    return out;
}

const char* WideToUtf8Bounded(HeapByteBuffer& buffer, std::u16string_view text, int limit) {
    size_t units = 0;
    const size_t bytes = FittingPrefix(text, limit, units);
    char* out = reinterpret_cast<char*>(buffer.Alloc(static_cast<int>(bytes + 1)));
    if (out == nullptr) return nullptr;
    EncodePrefix(text, units, out);
    return out;
}

}  // namespace tessolink::session
