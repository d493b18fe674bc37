// ParseHostAddress on any text: it returns one of its codes, never reads past the work buffer, and a 0
// result carries an address of the family it claims with the port it read. Name look-ups are answered
// here for numeric hosts only, so a run never waits on a resolver.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tessolink/runtime/net_address.h"

// The trap ends the process, which the fuzzer reports as a crash together with the input.
#define ADDRESS_FUZZ_CHECK(condition) \
    do {                              \
        if (!(condition)) {           \
            __builtin_trap();         \
        }                             \
    } while (0)

// Takes the place of the system's getaddrinfo at link time. The service argument is ignored and
// the port stays 0, so a nonzero port found below was set by ParseHostAddress.
extern "C" int getaddrinfo(const char* node, const char*, const addrinfo* hints, addrinfo** result) {
    *result = nullptr;
    const int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
    // One zeroed block holds the addrinfo and, behind it, room for the larger of the two address
    // types. ai_next is therefore null, and freeaddrinfo needs a single free.
    auto* block = static_cast<uint8_t*>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in6)));
    auto* info = reinterpret_cast<addrinfo*>(block);
    if (node == nullptr || info == nullptr) {
        std::free(block);
        return EAI_NONAME;
    }
    info->ai_addr = reinterpret_cast<sockaddr*>(block + sizeof(addrinfo));
    if (family != AF_INET6 && inet_pton(AF_INET, node, &reinterpret_cast<sockaddr_in*>(info->ai_addr)->sin_addr) == 1) {
        info->ai_family = AF_INET;
        info->ai_addrlen = sizeof(sockaddr_in);
    } else if (family != AF_INET && inet_pton(AF_INET6, node, &reinterpret_cast<sockaddr_in6*>(info->ai_addr)->sin6_addr) == 1) {
        info->ai_family = AF_INET6;
        info->ai_addrlen = sizeof(sockaddr_in6);
    } else {
        std::free(block);
        return EAI_NONAME;
    }
    info->ai_addr->sa_family = static_cast<sa_family_t>(info->ai_family);
    *result = info;
    return 0;
}

extern "C" void freeaddrinfo(addrinfo* list) {
    std::free(list);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte of options and at least one byte of text are needed.
    if (size < 2) {
        return 0;
    }
    // Bit 0 of the first byte asks for IPv6 and bit 1 sets the default port to 0: a first byte of
    // 2 means no IPv6 and port 0.
    const int ipv6 = data[0] & 1;
    const unsigned defaultPort = (data[0] & 2) != 0 ? 0u : 443u;
    // The copy adds the terminator that the fuzzer's data lacks. The parser sees the text up to
    // its first NUL.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    HostAddress address;
    const int result = ParseHostAddress(&address, text.c_str(), defaultPort, ipv6);
    ADDRESS_FUZZ_CHECK(result == 0 || result == -3 || result == -10);
    if (result == 0) {
        // One family is enough, but each one flagged must have a nonzero port, even when the
        // default port was 0.
        ADDRESS_FUZZ_CHECK(address.hasIPv4 == 1 || address.hasIPv6 == 1);
        if (address.hasIPv4 == 1) {
            ADDRESS_FUZZ_CHECK(address.ipv4.sin_family == AF_INET && address.ipv4.sin_port != 0);
        }
        if (address.hasIPv6 == 1) {
            ADDRESS_FUZZ_CHECK(address.ipv6.sin6_family == AF_INET6 && address.ipv6.sin6_port != 0);
        }
    } else {
        // A failed parse must leave neither family flagged.
        ADDRESS_FUZZ_CHECK(address.hasIPv4 == 0 && address.hasIPv6 == 0);
    }
    char formatted[96];
    // Formatting also runs after a failed parse, so it has to cope with an address without a
    // family and still terminate its text within 96 bytes.
    FormatHostAddress(&address, formatted);
    ADDRESS_FUZZ_CHECK(std::strlen(formatted) < sizeof formatted);
    return 0;
}
