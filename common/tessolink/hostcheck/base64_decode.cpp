/*
 * Decodes Base64 through a reverse table built at compile time. Room calculation and decoding both
 * measure the same leading run of alphabet characters, so they agree on where the input ends.
 * Padding is not required.
 */
#include <array>
#include <cstring>

#include "common/tessolink/hostcheck/system_utils.h"

namespace {

// Lies outside the digit values 0 to 63, so it cannot be mistaken for one.
constexpr unsigned char kInvalid = 0xFF;

constexpr std::array<unsigned char, 256> ReverseTable() {
    std::array<unsigned char, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    return table;
}

constexpr std::array<unsigned char, 256> kReverse = ReverseTable();

// The number of leading characters of the alphabet; decoding ends at the first other one ("=", a blank,
// a line break).
size_t AlphabetRun(const char* in) {
    // The terminating NUL is not in the alphabet either, so the loop stops at the end of the
    // string.
    size_t n = 0;
    while (kReverse[static_cast<unsigned char>(in[n])] != kInvalid) ++n;
    return n;
}

}  // namespace

size_t Base64DecodedRoom(const char* in) {
    // Rounds up to whole groups: 6 characters give (6 + 3) / 4 * 3 = 6 bytes of room, though only
    // 4 are decoded.
    return in == nullptr ? 0 : (AlphabetRun(in) + 3) / 4 * 3;
}

int Base64Decode(unsigned char* out, const char* in) {
    if (out == nullptr || in == nullptr) {
        return 0;
    }
    const size_t n = AlphabetRun(in);
    size_t written = 0;
    for (size_t at = 0; at < n; at += 4) {
        const size_t group = n - at < 4 ? n - at : 4;
        if (group == 1) break;  // one character carries no whole byte
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i) {
            // Missing characters of a last short group count as zero bits, keeping the others in
            // their places.
            value = (value << 6) | (i < group ? kReverse[static_cast<unsigned char>(in[at + i])] : 0u);
        }
        const unsigned char bytes[3] = {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value)};
        // A group of k characters carries k - 1 bytes: "TWE" gives 19, 22, 4, hence 0x4D6100, and
        // the two bytes "Ma" are copied.
        std::memcpy(out + written, bytes, group - 1);
        written += group - 1;
    }
    return static_cast<int>(written);
}

// The closing NUL comes on top of the decoded bytes, so the buffer may need one byte more than
// Base64DecodedRoom reports.
int Base64DecodeString(unsigned char* out, const char* in) {
    const int written = Base64Decode(out, in);
    if (out != nullptr && in != nullptr) out[written] = '\0';
    return written;
}
