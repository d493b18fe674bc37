/*
 * Turns host texts into socket addresses and addresses back into text, with a few tests on raw
 * 16-byte IPv6 addresses. ParseHostAddress splits off the port, checks it, then passes the bare
 * host to FillIpv4, FillIpv6 or one after the other. Both fillers, like ResolveIpv6Address, go
 * through LookUp, whose result list frees itself on every return path. The has-flags in
 * HostAddress decide the outcome, because family and port are written even when no address is
 * found.
 */
#include "common/tessolink/runtime/net_address.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/crt/printf.h"

namespace {

// unique_ptr skips its deleter for a null pointer, so freeaddrinfo only ever gets a real list.
struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// getaddrinfo for stream sockets over TCP; its error code, and `list` set on success.
int LookUp(const char* host, int family, AddrInfoList& list) {
    addrinfo hints{};
    // No service name is passed to getaddrinfo, so the addresses come back with port 0 and the
    // callers set the port themselves.
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host, nullptr, &hints, &found);
    list.reset(rc == 0 ? found : nullptr);
    return rc;
}

// atoi's reading (leading blanks, a sign, the digits), saturating instead of overflowing.
long ReadPort(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        // Once the value reaches 1000000 further digits are skipped, so it stays below 10000000
        // and fits a long. "99999999999" ends as 9999999, which the caller's range check refuses.
        // Text without digits gives 0, refused as well.
        if (value < 1000000) {
            value = value * 10 + (*text - '0');
        }
    }
    return negative ? -value : value;
}

bool FillIpv4(HostAddress* out, const char* host, uint16_t port) {
    out->ipv4.sin_family = AF_INET;
    out->ipv4.sin_port = htons(port);
    const in_addr_t literal = inet_addr(host);
    if (literal != INADDR_NONE) {
        out->ipv4.sin_addr.s_addr = literal;
        out->hasIPv4 = 1;
        return true;
    }
    AddrInfoList list;
    if (LookUp(host, AF_INET, list) != 0 || !list || list->ai_family != AF_INET) {
        return false;
    }
    out->ipv4.sin_addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    out->hasIPv4 = 1;
    return true;
}

void FillIpv6(HostAddress* out, char* host, uint16_t port) {
    // Strips the brackets in the caller's buffer, so "[::1]" is looked up as "::1". The text must
    // therefore be writable.
    if (char* open = std::strchr(host, '[')) {
        host = open + 1;
        if (char* close = std::strchr(host, ']')) {
            *close = '\0';
        }
    }
    out->ipv6.sin6_family = AF_INET6;
    out->ipv6.sin6_port = htons(port);
    AddrInfoList list;
    if (LookUp(host, AF_INET6, list) != 0 || !list || list->ai_family != AF_INET6 ||
        list->ai_addrlen < sizeof(sockaddr_in6)) {
        return;
    }
    // The copy replaces the whole structure, including the port set above, so family and port have
    // to be written again after it.
    std::memcpy(&out->ipv6, list->ai_addr, sizeof(sockaddr_in6));
    out->ipv6.sin6_family = AF_INET6;
    out->ipv6.sin6_port = htons(port);
    out->hasIPv6 = 1;
}

}  // namespace

int ParseHostAddress(HostAddress* out, const char* text, unsigned defaultPort, int ipv6) {
    // Cleared before the null checks, so a caller that passes a null text still gets both flags as
    // 0.
    if (out != nullptr) {
        std::memset(out, 0, sizeof(*out));
    }
    if (out == nullptr || text == nullptr) {
        return kHostAddressNullArgument;
    }
    // The extra zeroed character keeps the text terminated when strncpy fills all 262 places.
    char work[kHostAddressTextMax + 1] = {};
    std::strncpy(work, text, kHostAddressTextMax);

    bool wantIpv4 = ipv6 == 0;
    bool wantIpv6 = ipv6 != 0;
    const char* portText = nullptr;
    if (char* bracketColon = std::strstr(work, "]:")) {
        // Cuts after the bracket: "[::1]:443" becomes host "[::1]" and port text "443". The
        // bracket that stays is removed by FillIpv6.
        bracketColon[1] = '\0';
        portText = bracketColon + 2;
        wantIpv6 = true;
        wantIpv4 = false;
    } else if (work[0] != '[') {
        // "example.org:8443" splits into "example.org" and "8443". A bare "fe80::1" splits into
        // "fe80" and ":1", which reads as port 0 and ends in kHostAddressBadPort. Text starting
        // with "[" skips this search, as its colons belong to the address.
        if (char* colon = std::strchr(work, ':')) {
            *colon = '\0';
            portText = colon + 1;
        }
    }
    // A port given in the text wins over the default, even when it is empty: "host:" reads as 0
    // and is refused. The cap keeps a huge default within a 32-bit long while still failing the
    // range check.
    const long port = portText != nullptr ? ReadPort(portText) : (defaultPort != 0 ? static_cast<long>(std::min(defaultPort, 1000000u)) : 80);
    if (port < 1 || port > 65535) {
        return kHostAddressBadPort;
    }
    if (std::strchr(work, '[') != nullptr) {
        wantIpv6 = true;
        wantIpv4 = false;
    }
    if (wantIpv4) {
        if (FillIpv4(out, work, static_cast<uint16_t>(port))) {
            return 0;
        }
        // Reached only when the IPv4 attempt failed, so a host with just an IPv6 address is still
        // found.
        wantIpv6 = true;
    }
    if (wantIpv6) {
        FillIpv6(out, work, static_cast<uint16_t>(port));
    }
    return out->hasIPv4 == 0 && out->hasIPv6 == 0 ? kHostAddressNone : 0;
}

char* FormatHostAddress(const HostAddress* address, char* out) {
    if (out == nullptr) {
        return out;
    }
    out[0] = '\0';
    if (address == nullptr) {
        return out;
    }
    // The flags are not consulted: an address that was not found prints as zeros, beside whatever
    // port its structure holds.
    const auto* v4 = reinterpret_cast<const uint8_t*>(&address->ipv4.sin_addr);
    const uint8_t* v6 = address->ipv6.sin6_addr.s6_addr;
    // The longest result is 21 characters for IPv4 with port, the slash, and 47 for IPv6 with
    // port: 69 plus the NUL, within the 96.
    sprintf_s(out, 96,
                  "%u.%u.%u.%u:%u/[%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x]:%u", v4[0],
                  v4[1], v4[2], v4[3], static_cast<unsigned>(ntohs(address->ipv4.sin_port)), v6[0], v6[1], v6[2], v6[3],
                  v6[4], v6[5], v6[6], v6[7], v6[8], v6[9], v6[10], v6[11], v6[12], v6[13], v6[14], v6[15],
                  static_cast<unsigned>(ntohs(address->ipv6.sin6_port)));
    return out;
}

int IsIpAddressText(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    in_addr v4{};
    in6_addr v6{};
    // inet_pton wants the full dotted form, so "127.1" gives 0 here although inet_addr in FillIpv4
    // accepts it. Brackets or a port also give 0.
    return inet_pton(AF_INET, text, &v4) == 1 || inet_pton(AF_INET6, text, &v6) == 1 ? 1 : 0;
}

int ResolveIpv6Address(const char* host, uint8_t out[16]) {
    // Zeroed first, so every failure return leaves an all-zero address and not old bytes.
    if (out != nullptr) {
        std::memset(out, 0, 16);
    }
    if (host == nullptr || out == nullptr) {
        return -1;
    }
    AddrInfoList list;
    if (LookUp(host, AF_INET6, list) != 0) {
        return -1;
    }
    if (!list) {
        return -2;
    }
    if (list->ai_family != AF_INET6) {
        return -3;
    }
    std::memcpy(out, reinterpret_cast<const sockaddr_in6*>(list->ai_addr)->sin6_addr.s6_addr, 16);
    return 0;
}

char* Ipv6ToText(const uint8_t a[16], char* out) {
    if (out == nullptr || a == nullptr) {
        return out;
    }
    // Eight groups of 4 digits, 7 colons and the NUL make exactly 40.
    sprintf_s(out, 40, "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", a[0], a[1], a[2],
                  a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    return out;
}

int IsIpv6Unspecified(const uint8_t a[16]) {
    static constexpr uint8_t kZero[16] = {};
    return std::memcmp(a, kZero, 16) == 0 ? 1 : 0;
}

int IsIpv6Loopback(const uint8_t a[16]) {
    static constexpr uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(a, kLoopback, 16) == 0 ? 1 : 0;
}

int IsIpv6LinkLocal(const uint8_t a[16]) {
    return a[0] == 0xFE && a[1] == 0x80 ? 1 : 0;
}

int Ipv6Equal(const uint8_t a[16], const uint8_t b[16]) {
    return std::memcmp(a, b, 16) == 0 ? 1 : 0;
}
