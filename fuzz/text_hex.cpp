// HexStringToBytes on any text: the length is always half the text's, every byte is what strtol reads
// from its pair, and the encoder's output decodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tessolink/runtime/hex_codec.h"
#include "fuzz/text_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    TEXT_FUZZ_CHECK(HexStringToBytes(text.c_str(), &bytes, &length) == 1);
    TEXT_FUZZ_CHECK(bytes != nullptr && length == std::strlen(text.c_str()) / 2);
    for (size_t i = 0; i < length; ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        TEXT_FUZZ_CHECK(bytes[i] == static_cast<uint8_t>(std::strtol(pair, nullptr, 16)));
    }
    std::string hex = BytesToHexString(bytes, static_cast<uint32_t>(length));
    TEXT_FUZZ_CHECK(hex.size() == 2 * length);
    uint8_t* again = nullptr;
    size_t againLength = 0;
    TEXT_FUZZ_CHECK(HexStringToBytes(hex.c_str(), &again, &againLength) == 1);
    TEXT_FUZZ_CHECK(againLength == length && std::memcmp(again, bytes, length) == 0);
    std::free(again);
    std::free(bytes);
    return 0;
}
