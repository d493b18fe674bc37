/*
 * Reads one hexadecimal text in a single pass and gives 0 for whatever it rejects, so a caller
 * cannot tell a refusal from a real zero.
 */
#include "common/tessolink/session/info_xml_flags.h"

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

uint32_t ParseExactHex32(const char* text) {
    if (text == nullptr) return 0;
    while (IsSpace(*text)) ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    uint64_t value = 0;
    int digits = 0;
    for (int digit; (digit = HexValue(*text)) >= 0; ++text, ++digits) {
        value = value * 16 + static_cast<uint64_t>(digit);
        // Testing after each digit keeps the value below 2^36, so the 64-bit product cannot wrap.
        // Leading zeros are harmless, while "100000000" is refused at its ninth digit.
        if (value > 0xFFFFFFFFu) return 0;
    }
    while (IsSpace(*text)) ++text;
    if (digits == 0 || *text != '\0') return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace tessolink::session
