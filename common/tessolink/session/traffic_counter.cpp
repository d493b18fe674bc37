/*
 * Measures how far a 32-bit counter moved, across a wrap too: 0xFFFFFFF0 to 0x10 gives 0x20.
 */
#include "common/tessolink/session/traffic_counter.h"

namespace tessolink::session {

ULONGLONG TrafficSince(DWORD last, DWORD current) {
    if (current >= last) return static_cast<ULONGLONG>(current - last);
    if (current == 0) return 0;
    return (0x100000000ULL - last) + current;
}

}  // namespace tessolink::session
