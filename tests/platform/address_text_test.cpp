// WSAAddressToStringA: socket addresses as Winsock writes them, and the buffer-size protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/winsock.h"

namespace {

// One address and the text expected for it. A port of 0 stands for no port in the text, and scope
// is used just for IPv6.
struct AddressCase {
    const char* name;
    int family;
    const char* address;
    uint16_t port;
    uint32_t scope;
    std::string text;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class AddressTextTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressTextTest, WritesTheAddressAndItsPort) {
    const AddressCase& c = GetParam();
    // Large enough and suitably aligned for both address families. Zeroing it leaves the fields
    // that are not set below at 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (c.family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(c.port);
        inet_pton(AF_INET, c.address, &v4.sin_addr);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(c.port);
        v6.sin6_scope_id = c.scope;
        inet_pton(AF_INET6, c.address, &v6.sin6_addr);
        length = sizeof v6;
    }
    char text[64];
    DWORD size = sizeof text;
    ASSERT_EQ(WSAAddressToStringA(reinterpret_cast<sockaddr*>(&storage), length, nullptr, text, &size), 0);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(size, c.text.size() + 1);

    // One character short: refused, with the size that is needed.
    DWORD shortSize = static_cast<DWORD>(c.text.size());
    EXPECT_EQ(WSAAddressToStringA(reinterpret_cast<sockaddr*>(&storage), length, nullptr, text, &shortSize),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(shortSize, c.text.size() + 1);
}

// A port follows an IPv4 address after a colon. An IPv6 address contains colons itself, so it gets
// brackets once a port is added, as in "[::1]:8443". The scope follows a percent sign. The longest
// address has 39 characters and fits the 64-byte buffer.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressTextTest,
    testing::Values(AddressCase{"V4", AF_INET, "192.0.2.10", 0, 0, "192.0.2.10"},
                    AddressCase{"V4WithPort", AF_INET, "127.0.0.1", 443, 0, "127.0.0.1:443"},
                    AddressCase{"V6", AF_INET6, "2001:db8::1", 0, 0, "2001:db8::1"},
                    AddressCase{"V6WithPort", AF_INET6, "::1", 8443, 0, "[::1]:8443"},
                    AddressCase{"V6Scoped", AF_INET6, "fe80::1", 0, 3, "fe80::1%3"},
                    AddressCase{"LongestV6", AF_INET6, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 0, 0,
                                "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}),
    [](const testing::TestParamInfo<AddressCase>& param) { return param.param.name; });

TEST(AddressText, AnUnknownFamilyIsRefused) {
    sockaddr_storage storage{};
    storage.ss_family = AF_UNIX;
    char text[64];
    DWORD size = sizeof text;
    // The full storage size is passed, so the refusal comes from the family and not from a short
    // address. The error is WSAEINVAL, distinct from the WSAEFAULT of a small buffer.
    EXPECT_EQ(WSAAddressToStringA(reinterpret_cast<sockaddr*>(&storage), sizeof storage, nullptr, text, &size),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

}  // namespace
