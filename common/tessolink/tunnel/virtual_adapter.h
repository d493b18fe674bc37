// The tunnel service's virtual adapter as the system's adapter list shows it.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace tessolink::tunnel {

// The fixed hardware address the tunnel service gives its virtual adapter. The host-status text leaves it
// out of the machine's addresses, and the adapter list finds the tunnel by it.
inline constexpr BYTE kVirtualAdapterMac[6] = {0x00, 0x09, 0x0F, 0xFE, 0x00, 0x01};

// The IPv4 address of the first adapter of the list that is the virtual adapter and holds a live DHCP
// lease on a usable address (not 0.0.0.0, not link-local 169.254.x.x, with a mask); "" when there is
// none or the list cannot be read. `now` is the time in seconds since 1970.
std::u16string LeasedVirtualAdapterAddress(int64_t now);

}  // namespace tessolink::tunnel
