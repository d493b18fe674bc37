// The gateway address a host passes to OnConnect: a host with an optional port, optionally preceded by
// "https://" and followed by "/" and a realm. Plain functions without state, kept apart from the engine so
// that every form of the text can be tried on its own (the host may pass profile text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessolink::session {

inline constexpr size_t kGatewayRealmMax = 64;
inline constexpr const char16_t* kGatewayDefaultPort = u"443";

struct GatewayAddress {
    std::u16string serverUrl;  // host and port; empty when the address is invalid
    std::u16string host;       // an IPv6 literal keeps its brackets
    std::u16string port;       // as written; GatewayPortNumber reads it
    std::u16string realm;      // at most kGatewayRealmMax characters
};

// Splits the address. A scheme other than "https://" (in any case), a realm longer than
// kGatewayRealmMax characters or an empty host gives an empty server URL, host, port and realm. A port is
// taken as present after a ":" when the text has no "[", or after "]:"; otherwise ":443" is added.
GatewayAddress ParseGatewayAddress(std::u16string_view address);

// The port as _wtoi reads it ("443abc" is 443); 0 for a port outside 1..65535, which would wrap in a
// 16-bit port.
int GatewayPortNumber(const std::u16string& port);

}  // namespace tessolink::session
