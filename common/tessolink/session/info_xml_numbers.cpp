/*
 * Turns attribute text into numbers in two ways: the decimal reader ends with a value held to the
 * caller's bounds, whereas the hexadecimal one answers 0 unless the whole text is acceptable. Both
 * walk the text once and keep no state.
 */
#include "common/tessolink/session/info_xml_numbers.h"

namespace tessolink::session {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int64_t ParseClampedDecimal(const char* text, int64_t minimum, int64_t maximum) {
    // Past this magnitude every bound the attributes use (32-bit ranges) is already exceeded.
    constexpr int64_t kSaturated = 1'000'000'000'000;
    int64_t magnitude = 0;
    bool negative = false;
    if (text != nullptr) {
        while (IsSpace(*text)) ++text;
        negative = *text == '-';
        if (*text == '-' || *text == '+') ++text;
        for (; *text >= '0' && *text <= '9'; ++text) {
            // Once the magnitude reaches 10^12, further digits are read but ignored, so it stays
            // below 10^13 and can be negated without overflow.
            if (magnitude < kSaturated) magnitude = magnitude * 10 + (*text - '0');
        }
    }
    int64_t value = negative ? -magnitude : magnitude;
    // Null or digitless text arrives here as 0 and is clamped too: with a minimum of 1 it yields
    // 1.
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

uint32_t ParseExactHex32(const char* text) {
    if (text == nullptr) return 0;
    while (IsSpace(*text)) ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    uint64_t value = 0;
    int digits = 0;
    for (int digit; (digit = HexValue(*text)) >= 0; ++text, ++digits) {
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return 0;
    }
    while (IsSpace(*text)) ++text;
    // Trailing text voids the number: "1F " gives 31, "1F 2" gives 0.
    if (digits == 0 || *text != '\0') return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace tessolink::session
