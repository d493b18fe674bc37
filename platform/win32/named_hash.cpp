/*
 * Derives stable text keys from Windows names; the hash works on numeric values of the UTF-16
 * units, so it does not depend on the machine's byte order.
 */
#include "platform/win32/named_hash.h"

#include <cstdint>

namespace standin {

std::string NameHashHex(std::u16string_view name, bool foldAscii) {
    uint64_t hash = 14695981039346656037ull;
    for (char16_t c : name) {
        if (foldAscii && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        // Each unit feeds two bytes, the low one first: u'A' (0x0041) gives 0x41 and then 0x00.
        for (int shift = 0; shift < 16; shift += 8) {
            hash ^= static_cast<uint8_t>(c >> shift);
            hash *= 1099511628211ull;
        }
    }
    std::string hex(16, '0');
    // Digits are filled from the right because the lowest four bits are taken first; leading zeros
    // remain, so the length is always 16.
    for (int i = 15; i >= 0; --i) {
        hex[static_cast<size_t>(i)] = "0123456789abcdef"[hash & 0xF];
        hash >>= 4;
    }
    return hex;
}

std::u16string FoldAsciiCase(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return folded;
}

}  // namespace standin
