// Numbers in the gateway's XML attributes. The gateway is outside input, so overflow never wraps or
// saturates differently from one platform to another.
#pragma once

#include <cstdint>

namespace tessolink::session {

// Decimal as atoi reads it (leading white space, an optional sign, the digits up to the first other
// character; no digits gives 0), clamped to [minimum, maximum] instead of overflowing. The bounds lie
// within plus or minus 10^12.
int64_t ParseClampedDecimal(const char* text, int64_t minimum, int64_t maximum);

// An exact 32-bit hexadecimal number: optional white space around it, an optional "0x" or "0X", at least
// one hexadecimal digit and nothing else, with a value that fits in 32 bits. Anything else gives 0.
uint32_t ParseExactHex32(const char* text);

}  // namespace tessolink::session
