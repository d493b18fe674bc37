// WSAStringToAddressW over inet_pton, with the bracket, scope and port forms Winsock also reads.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/unicode.h"
#include "platform/win32/winsock.h"

namespace {

// Returns SOCKET_ERROR so that a caller can set the error and leave in one statement.
int Fail(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

// Decimal digits only, at most `limit`; false for an empty or longer text.
bool ReadDecimal(std::string_view text, unsigned long limit, unsigned long* out) {
    // Ten digits are enough for the largest limit used here, 4294967295, and cannot overflow a
    // 64-bit unsigned long. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > limit) return false;
    *out = value;
    return true;
}

// Stores the port in network byte order, as the address records need it, and leaves *port alone on
// failure. "65535" passes, "65536" and an empty text do not.
bool ReadPort(std::string_view text, uint16_t* port) {
    unsigned long value = 0;
    if (!ReadDecimal(text, 65535, &value)) return false;
    *port = htons(static_cast<uint16_t>(value));
    return true;
}

bool ParseIpv4(std::string_view text, sockaddr_in* out) {
    const size_t colon = text.find(':');
    // Splits at the first colon, so a second one falls into the port text and is refused as a
    // non-digit. With no colon the port keeps the caller's value, zero from ParseInto.
    if (colon != std::string_view::npos && !ReadPort(text.substr(colon + 1), &out->sin_port)) return false;
    // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string host(text.substr(0, colon));
    if (inet_pton(AF_INET, host.c_str(), &out->sin_addr) != 1) return false;
    out->sin_family = AF_INET;
    return true;
}

// A port is read only after a closing bracket; without brackets, colons belong to the address
// itself.
bool ParseIpv6(std::string_view text, sockaddr_in6* out) {
    std::string_view host = text;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        // After the bracket comes either nothing or a colon with a valid port: "]" and "]:443"
        // pass, "]443" and "]:" fail.
        if (!rest.empty() && (rest.front() != ':' || !ReadPort(rest.substr(1), &out->sin6_port))) return false;
    }
    const size_t percent = host.find('%');
    // The scope is cut off before inet_pton sees the address. An interface name such as "%eth0"
    // fails, as only digits are read.
    if (percent != std::string_view::npos) {
        unsigned long scope = 0;
        if (!ReadDecimal(host.substr(percent + 1), 0xFFFFFFFFul, &scope)) return false;
        out->sin6_scope_id = static_cast<uint32_t>(scope);
        host = host.substr(0, percent);
    }
    const std::string literal(host);
    if (inet_pton(AF_INET6, literal.c_str(), &out->sin6_addr) != 1) return false;
    out->sin6_family = AF_INET6;
    return true;
}

// Parses into a family's address record and copies it out when the caller's buffer holds it.
template <class Address>
int ParseInto(const std::string& text, bool (*parse)(std::string_view, Address*), sockaddr* address, int* length) {
    // The size is checked before the text is parsed, so a null or short buffer gives WSAEFAULT and
    // the needed size even when the text is malformed.
    if (address == nullptr || *length < static_cast<int>(sizeof(Address))) {
        *length = sizeof(Address);
        return Fail(WSAEFAULT);
    }
    // Zeroed, so an absent port or scope reads as 0. Parsing into a local leaves the caller's
    // buffer untouched when the text is refused.
    Address parsed{};
    if (!parse(text, &parsed)) return Fail(WSAEINVAL);
    std::memcpy(address, &parsed, sizeof parsed);
    *length = sizeof parsed;
    return 0;
}

}  // namespace

extern "C" int WSAStringToAddressW(LPWSTR text, int family, WSAPROTOCOL_INFOW*, sockaddr* address, int* length) {
    if (text == nullptr || length == nullptr) return Fail(WSAEFAULT);
    const std::string narrow = standin::Utf16ToUtf8(std::u16string_view(text));
    if (family == AF_INET) return ParseInto<sockaddr_in>(narrow, &ParseIpv4, address, length);
    if (family == AF_INET6) return ParseInto<sockaddr_in6>(narrow, &ParseIpv6, address, length);
    return Fail(WSAEINVAL);
}
