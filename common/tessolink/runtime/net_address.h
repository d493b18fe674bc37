// Network address helpers: the parser of "host", "host:port" and "[IPv6]:port" texts that the connect
// probes use, and small IPv6 helpers the library carries for its callers.
// The functions keep no state and may run on any thread; name look-ups block without a time-out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/winsock.h"

struct HostAddress {
    uint32_t hasIPv4;  // 1 when ipv4 is valid
    uint32_t hasIPv6;  // 1 when ipv6 is valid
    sockaddr_in ipv4;
    sockaddr_in6 ipv6;
};
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);
static_assert(sizeof(HostAddress) == 52);
static_assert(offsetof(HostAddress, ipv4) == 8 && offsetof(HostAddress, ipv6) == 24);

// The longest host text ParseHostAddress looks at; the rest is cut.
inline constexpr size_t kHostAddressTextMax = 262;

// Codes of ParseHostAddress and ResolveIpv6Address.
inline constexpr int kHostAddressNullArgument = -1;
inline constexpr int kHostAddressBadPort = -3;
inline constexpr int kHostAddressNone = -10;

// Fills `out` from "host", "host:port" or "[v6]:port". `ipv6` non-zero looks for an IPv6 address only; a
// "[" or "]:" does so too. The port falls back to `defaultPort`, or 80 when that is 0. An IPv4 literal is
// taken as it is; a name is looked up (its first IPv4 address), and when that fails its IPv6 address is
// tried. A bare IPv6 literal is not accepted: its first ":" is read as the port separator.
// 0, -1 null argument, -3 port outside 1..65535, -10 no address.
int ParseHostAddress(HostAddress* out, const char* text, unsigned defaultPort, int ipv6);

// "a.b.c.d:port/[xxxx:...:xxxx]:port" (ports in host order) into `out`, which must hold 96 characters.
char* FormatHostAddress(const HostAddress* address, char* out);

// 1 when the text is an IPv4 or IPv6 address literal.
int IsIpAddressText(const char* text);

// The host's first IPv6 address: 0; -1 the look-up failed; -2 no result; -3 the first result is not IPv6.
int ResolveIpv6Address(const char* host, uint8_t out[16]);

// Eight groups of four lower-case hex digits, unshortened, into `out` (40 characters).
char* Ipv6ToText(const uint8_t address[16], char* out);

int IsIpv6Unspecified(const uint8_t address[16]);
int IsIpv6Loopback(const uint8_t address[16]);
int IsIpv6LinkLocal(const uint8_t address[16]);
int Ipv6Equal(const uint8_t a[16], const uint8_t b[16]);
