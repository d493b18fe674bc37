// The tunnel service reports its two traffic counters as 32-bit values that wrap; the engine keeps
// 64-bit totals of what they counted between two status reads.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::session {

// What the counter counted from `last` to `current`: the difference, or, when it went backwards to a
// nonzero value, the rest up to 2^32 plus the new value. A counter back at 0 restarted and adds nothing.
ULONGLONG TrafficSince(DWORD last, DWORD current);

}  // namespace tessolink::session
