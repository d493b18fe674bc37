// The nonce of the login-request encoding: N = (tick count * seed) XOR mask, in 32-bit arithmetic, where
// the seed is the tick count when the library loaded XOR a constant. Only bits 23..0 are sent.
//
// The nonce travels in the clear and only varies the keystream from one request to the next; the two
// constants are plain constants.
#pragma once

#include <cstdint>

namespace tessolink::session {

inline constexpr uint32_t kEncodeNonceSeedConstant = 0x5EC0D17Bu;
inline constexpr uint32_t kEncodeNonceMask = 0x3A9C6E15u;

// The start-up step of the seed (first in the start-up table). Sets the seed once per process; a later
// call, or the first nonce made before the table ran, keeps the seed already set.
bool InitEncodeNonceSeed();

// The per-process seed (set on first use when the start-up table has not run).
uint32_t EncodeNonceSeed();

// The nonce for a request made now, from the stand-in clock's tick count.
uint32_t NextEncodeNonce();

}  // namespace tessolink::session
