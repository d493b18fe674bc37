#include "common/tessolink/tunnel/field_scrambler.h"

#include <cstdint>
#include <cstring>

#include "platform/crt/wipe_memory.h"

namespace tessolink::tunnel {
namespace {

// Every byte nonzero: swapping nibbles around an XOR equals XOR with the swapped byte, so a zero here
// would leave that position in the clear.
constexpr uint8_t kScrambleTable[16] = {0x5A, 0xC3, 0x96, 0x1E, 0x7B, 0xE4, 0x2D, 0xB8,
                                        0x69, 0xF1, 0x47, 0x8C, 0x3F, 0xD2, 0xA5, 0x70};

uint8_t SwapNibbles(uint8_t value) { return static_cast<uint8_t>((value << 4) | (value >> 4)); }

}  // namespace

void ScrambleField(char (&field)[kScrambledFieldSize]) {
    for (size_t i = 0; i < kScrambledSpan; ++i) {
        uint8_t value = SwapNibbles(static_cast<uint8_t>(field[i]));
        value ^= kScrambleTable[i % sizeof kScrambleTable];
        field[i] = static_cast<char>(SwapNibbles(value));
    }
    field[kScrambledSpan] = 0;
}

void StoreScrambled(char (&field)[kScrambledFieldSize], const char* text) {
    standin::WipeMemory(field, sizeof field);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, kScrambledSpan));
    ScrambleField(field);
}

void UnscrambleInto(const char (&field)[kScrambledFieldSize], char (&plain)[kScrambledFieldSize]) {
    std::memcpy(plain, field, sizeof plain);
    ScrambleField(plain);
}

}  // namespace tessolink::tunnel
