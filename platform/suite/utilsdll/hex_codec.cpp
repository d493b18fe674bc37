/*
 * One template for each direction serves the exported functions, which differ in character type
 * and, for hex2bin, in a capped capacity. Both templates settle every refusal before their first
 * write.
 */
#include "platform/suite/utilsdll/hex_codec.h"

#include <algorithm>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Takes a wide unsigned value so that narrow and wide text share it; a negative char becomes a
// huge number and matches no range.
int DigitValue(uint32_t character) {
    if (character >= '0' && character <= '9') return static_cast<int>(character - '0');
    if (character >= 'A' && character <= 'F') return static_cast<int>(character - 'A' + 10);
    if (character >= 'a' && character <= 'f') return static_cast<int>(character - 'a' + 10);
    return -1;
}

template <class Char>
int Encode(const BYTE* data, DWORD length, Char* text, DWORD capacity) {
    if (text == nullptr || (data == nullptr && length != 0)) return -1;
    // Halving the capacity avoids the overflow that doubling the length could cause. A capacity of
    // 7 takes (7 - 1) / 2 = 3 bytes: six digits and the terminator. Zero is tested first because 0
    // - 1 would wrap.
    if (capacity == 0 || length > (capacity - 1) / 2) return -1;
    for (DWORD i = 0; i < length; ++i) {
        text[2 * i] = static_cast<Char>(kDigits[data[i] >> 4]);
        text[2 * i + 1] = static_cast<Char>(kDigits[data[i] & 0x0F]);
    }
    text[2 * length] = 0;
    return static_cast<int>(2 * length);
}

// Checks the whole text before writing, so that a refused text leaves the output as it was.
template <class Char>
int Decode(const Char* text, BYTE* data, DWORD capacity) {
    if (text == nullptr || data == nullptr) return -1;
    size_t digits = 0;
    while (text[digits] != 0) {
        if (DigitValue(static_cast<uint32_t>(text[digits])) < 0) return -1;
        ++digits;
    }
    // An empty text passes and yields 0 bytes, which is a success and not an error.
    if (digits % 2 != 0 || digits / 2 > capacity) return -1;
    for (size_t i = 0; i < digits / 2; ++i) {
        const int high = DigitValue(static_cast<uint32_t>(text[2 * i]));
        const int low = DigitValue(static_cast<uint32_t>(text[2 * i + 1]));
        data[i] = static_cast<BYTE>((high << 4) | low);
    }
    return static_cast<int>(digits / 2);
}

}  // namespace

extern "C" int bin2hexW(const BYTE* data, DWORD length, WCHAR* text, DWORD capacity) {
    return Encode(data, length, text, capacity);
}

extern "C" int bin2hexT(const BYTE* data, DWORD length, WCHAR* text, DWORD capacity) {
    return Encode(data, length, text, capacity);
}

extern "C" int hex2binW(const WCHAR* text, BYTE* data, DWORD capacity) { return Decode(text, data, capacity); }

extern "C" int hex2binA(const char* text, BYTE* data, DWORD capacity) { return Decode(text, data, capacity); }

extern "C" int hex2bin(const WCHAR* text, BYTE* data, DWORD capacity) {
    // The lower capacity makes a text of more than 2048 digits fail as a whole; it is not cut
    // short.
    return Decode(text, data, std::min(capacity, kHex2binMaximum));
}
