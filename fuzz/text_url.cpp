// The URL encoders on any bytes and UTF-16 units against any capacity: 0 and an untouched output when
// the text does not fit, else exactly the characters needed, all of them safe or escapes. And the
// unchecked percent decoder never reads past the text.
#include <cstdint>
#include <string>
#include <vector>

#include "common/tessolink/runtime/url_encoding.h"
#include "fuzz/text_fuzz_check.h"

namespace {

// Expects an output of exactly `capacity` units prefilled with '#', and a `needed` that includes
// the closing NUL and so is at least 1. That keeps the index `needed - 1` inside the buffer once
// the capacity suffices.
template <class Char>
void CheckEncoded(const std::vector<Char>& output, int result, int needed, int capacity) {
    if (needed > capacity) {
        TEXT_FUZZ_CHECK(result == 0);
        for (Char c : output) TEXT_FUZZ_CHECK(c == static_cast<Char>('#'));
        return;
    }
    TEXT_FUZZ_CHECK(result == needed && output[static_cast<size_t>(needed - 1)] == 0);
    for (int i = 0; i < needed - 1; ++i) {
        Char c = output[static_cast<size_t>(i)];
        TEXT_FUZZ_CHECK(IsUrlSafeChar(static_cast<char16_t>(c)) || c == '%' || (c >= '0' && c <= '9') ||
                        (c >= 'A' && c <= 'F'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The capacity runs from 0 to 255. At 0 the buffers are empty and, as even an empty text needs
    // its NUL, the result must be 0.
    int capacity = data[0];
    std::string bytes;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] != 0) bytes += static_cast<char>(data[i]);
    }
    int unsafe = 0;
    // Without the unsigned cast a negative char would be sign-extended, and 0xE9 would be tested
    // as 0xFFE9.
    for (char c : bytes) unsafe += IsUrlSafeChar(static_cast<unsigned char>(c)) ? 0 : 1;
    // An unsafe byte grows from one character to three, hence two extra. Three bytes with one
    // unsafe need 3 + 2 + 1 = 6 characters.
    int needed = static_cast<int>(bytes.size()) + 2 * unsafe + 1;

    std::vector<char> narrow(static_cast<size_t>(capacity), '#');
    CheckEncoded(narrow, UrlEncodeA(bytes.c_str(), narrow.data(), capacity), needed, capacity);
    std::vector<char16_t> wide(static_cast<size_t>(capacity), u'#');
    CheckEncoded(wide, UrlEncodeAToW(bytes.c_str(), wide.data(), capacity), needed, capacity);

    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2) {
        // Units are read low byte first, so 0x41 0x00 gives 'A'; an odd last byte is left out.
        auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit != 0) units += unit;
    }
    int wideUnsafe = 0;
    for (char16_t c : units) wideUnsafe += IsUrlSafeChar(c) ? 0 : 1;
    std::vector<char16_t> encoded(static_cast<size_t>(capacity), u'#');
    CheckEncoded(encoded, UrlEncodeW(units.c_str(), encoded.data(), capacity),
                 static_cast<int>(units.size()) + 2 * wideUnsafe + 1, capacity);

    std::string raw(reinterpret_cast<const char*>(data), size);
    // The decoders get the raw input, its first byte and any zeros included. Only the length is
    // bounded here, since decoding can't lengthen a text.
    TEXT_FUZZ_CHECK(PercentDecodeA(raw).size() <= raw.size());
    std::string decoded;
    UrlDecodeA(raw, decoded);
    TEXT_FUZZ_CHECK(decoded.size() <= raw.size());
    PercentDecodeW(units);
    return 0;
}
