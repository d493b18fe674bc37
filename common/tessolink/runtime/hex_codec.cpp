/*
 * Converts bytes to hexadecimal text and back. One encoder template and one decoder template do
 * the work; the public functions pick the character type, and those taking a text pointer measure
 * it before decoding. The string-object decoders pass through c_str(), so a text is read only up
 * to its first null character.
 */
#include "common/tessolink/runtime/hex_codec.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

template <class String>
String Encode(const uint8_t* data, uint32_t length) {
    String text;
    if (data == nullptr) return text;
    // The cast makes the product a size_t; in 32 bits it would wrap from length 0x80000000 on.
    text.reserve(2 * static_cast<size_t>(length));
    for (uint32_t i = 0; i < length; ++i) {
        text += static_cast<typename String::value_type>(kHexDigits[data[i] >> 4]);
        text += static_cast<typename String::value_type>(kHexDigits[data[i] & 0x0F]);
    }
    return text;
}

// A wide character strtol would not take (none beyond ASCII is a digit, a sign or a blank to it).
char Narrowed(char16_t c) { return c < 0x80 ? static_cast<char>(c) : '?'; }
char Narrowed(char c) { return c; }

// Writes *out and *outLength only on success; a failed call leaves both as they were.
template <class Char>
int Decode(const Char* hex, size_t hexLength, uint8_t** out, size_t* outLength) {
    if (hex == nullptr || out == nullptr || outLength == nullptr) return 0;
    // The division drops an odd last character: "ABC" gives length 1, the byte 0xAB.
    size_t length = hexLength / 2;
    // malloc(0) may give null, which would read as "no memory": take one byte for the empty text.
    auto* bytes = static_cast<uint8_t*>(std::calloc(length == 0 ? 1 : length, 1));
    if (bytes == nullptr) return 0;
    for (size_t i = 0; i < length; ++i) {
        // Each pair gets its own terminator, so strtol cannot run on into the digits that follow.
        const char pair[3] = {Narrowed(hex[2 * i]), Narrowed(hex[2 * i + 1]), '\0'};
        bytes[i] = static_cast<uint8_t>(std::strtol(pair, nullptr, 16));
    }
    *out = bytes;
    *outLength = length;
    return 1;
}

size_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }
size_t Length(const char16_t* text) { return text != nullptr ? std::char_traits<char16_t>::length(text) : 0; }

}  // namespace

std::string BytesToHexString(const uint8_t* data, uint32_t length) { return Encode<std::string>(data, length); }
std::u16string BytesToHexWString(const uint8_t* data, uint32_t length) { return Encode<std::u16string>(data, length); }

int HexStringToBytes(const char* hex, uint8_t** out, size_t* outLength) {
    return Decode(hex, Length(hex), out, outLength);
}
int HexStringToBytes(const std::string& hex, uint8_t** out, size_t* outLength) {
    return HexStringToBytes(hex.c_str(), out, outLength);
}
int HexWStringToBytes(const char16_t* hex, uint8_t** out, size_t* outLength) {
    return Decode(hex, Length(hex), out, outLength);
}
int HexWStringToBytes(const std::u16string& hex, uint8_t** out, size_t* outLength) {
    return HexWStringToBytes(hex.c_str(), out, outLength);
}
