#include "common/tessolink/runtime/hex_codec.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string BytesToHexString(const uint8_t* data, uint32_t length) {
    std::string text;
    if (data == nullptr) return text;
    text.reserve(2 * static_cast<size_t>(length));
    for (uint32_t i = 0; i < length; ++i) {
        text += kHexDigits[data[i] >> 4];
        text += kHexDigits[data[i] & 0x0F];
    }
    return text;
}

int HexStringToBytes(const char* hex, uint8_t** out, size_t* outLength) {
    if (hex == nullptr || out == nullptr || outLength == nullptr) return 0;
    size_t length = std::strlen(hex) / 2;
    // malloc(0) may give null, which would read as "no memory": take one byte for the empty text.
    auto* bytes = static_cast<uint8_t*>(std::calloc(length == 0 ? 1 : length, 1));
    if (bytes == nullptr) return 0;
    for (size_t i = 0; i < length; ++i) {
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
        bytes[i] = static_cast<uint8_t>(std::strtol(pair, nullptr, 16));
    }
    *out = bytes;
    *outLength = length;
    return 1;
}
