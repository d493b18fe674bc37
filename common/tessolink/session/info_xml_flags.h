// The flag word of the gateway's information reply. The gateway is outside input, so the number is read
// the same way on every platform: no saturation, no wrapping, nothing accepted past the digits.
#pragma once

#include <cstdint>

namespace tessolink::session {

// An exact 32-bit hexadecimal number: optional white space around it, an optional "0x" or "0X", at least
// one hexadecimal digit and nothing else, with a value that fits in 32 bits. Anything else gives 0.
uint32_t ParseExactHex32(const char* text);

}  // namespace tessolink::session
