// Base64DecodeString writes no byte beyond the room it asks for (plus its NUL), and agrees with a
// bit-by-bit decoder of the same rules: the alphabet's run only, six bits per character, whole bytes only.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/tessolink/hostcheck/system_utils.h"

namespace {

std::string BitByBit(const char* in) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (const char* c = in; *c != '\0' && std::strchr(kAlphabet, *c) != nullptr; ++c) {
        bits = (bits << 6) | static_cast<unsigned>(std::strchr(kAlphabet, *c) - kAlphabet);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    input.resize(std::strlen(input.c_str()));
    const size_t room = Base64DecodedRoom(input.c_str());
    auto out = std::make_unique<unsigned char[]>(room + 1);
    const int n = Base64DecodeString(out.get(), input.c_str());
    if (n < 0 || static_cast<size_t>(n) > room || out[static_cast<size_t>(n)] != 0 ||
        std::string(reinterpret_cast<char*>(out.get()), static_cast<size_t>(n)) != BitByBit(input.c_str())) {
        __builtin_trap();
    }
    return 0;
}
