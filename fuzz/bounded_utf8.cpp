// The bounded UTF-8 copy for the tunnel service's fields on any UTF-16 text and limit: the result is the
// UTF-8 form of the longest prefix of whole code points that fits in limit - 1 bytes, and both forms of
// the call agree.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/tessolink/session/bounded_utf8.h"
#include "fuzz/text_fuzz_check.h"
#include "platform/win32/unicode.h"

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The limit from the first byte: the ones that matter (none, 0, 1, the connection name's 260) and small
// values that cut inside the text.
int LimitOf(uint8_t choice) {
    switch (choice % 8) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 260;
        case 3: return -1;
        default: return choice / 8;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int limit = LimitOf(data[0]);
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);

    const std::string bounded = tessolink::session::WideToUtf8Bounded(text, limit);
    // Which prefix it is: the shortest whose conversion is as long, ending between code points.
    size_t units = 0;
    while (units < text.size() && standin::Utf16ToUtf8(std::u16string_view(text).substr(0, units)).size() < bounded.size())
        units += IsHigh(text[units]) && units + 1 < text.size() && IsLow(text[units + 1]) ? 2 : 1;
    TEXT_FUZZ_CHECK(standin::Utf16ToUtf8(std::u16string_view(text).substr(0, units)) == bounded);
    if (limit > 0) {
        TEXT_FUZZ_CHECK(bounded.size() <= static_cast<size_t>(limit) - 1);
        // Nothing more would have fitted: the next code point is too long for the room left.
        if (units < text.size()) {
            const size_t next = IsHigh(text[units]) && units + 1 < text.size() && IsLow(text[units + 1]) ? 2 : 1;
            const size_t longer = standin::Utf16ToUtf8(std::u16string_view(text).substr(0, units + next)).size();
            TEXT_FUZZ_CHECK(longer > static_cast<size_t>(limit) - 1);
        }
    } else {
        TEXT_FUZZ_CHECK(units == text.size());
    }

    HeapByteBuffer buffer;
    const char* copy = tessolink::session::WideToUtf8Bounded(buffer, text, limit);
    TEXT_FUZZ_CHECK(copy != nullptr && bounded == std::string(copy, bounded.size()) && copy[bounded.size()] == '\0');
    return 0;
}
