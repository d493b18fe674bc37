// Intervals on the 32-bit millisecond tick, which wraps every 49.7 days: the elapsed time is the unsigned
// difference, so a wait that spans the wrap neither fires at once nor stalls until the next one.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::session {

inline bool MoreThanSince(DWORD now, DWORD since, DWORD waitMs) { return static_cast<DWORD>(now - since) > waitMs; }

}  // namespace tessolink::session
