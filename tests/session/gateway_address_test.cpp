/*
 * Checks how a gateway address is split into server URL, host, port and realm, using one table of
 * inputs. Each row goes through ParseGatewayAddress, and the port text that comes out is then
 * passed to GatewayPortNumber. A rejected address leaves all four texts empty, which gives port
 * number 0. An address can also be accepted while its port text yields no usable number, so
 * callers need to look at both results.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/session/gateway_address.h"
#include "platform/win32/unicode.h"

namespace {

using tessolink::session::GatewayAddress;
using tessolink::session::GatewayPortNumber;
using tessolink::session::ParseGatewayAddress;

// The rows fill these fields by position, and five of them share a type, so reordering the fields
// would still compile and silently change what each row means.
struct AddressCase {
    std::u16string given;
    std::u16string serverUrl;  // empty: invalid
    std::u16string host;
    // Kept as written, not normalised: "443abc" stays as it is although its number is 443.
    std::u16string port;
    std::u16string realm;
    // 0 means no usable port. 65535 is the highest number accepted; 65536, "-1", "abc" and an
    // empty text all give 0.
    int portNumber;  // GatewayPortNumber of the port
};

// GoogleTest finds this through the type's namespace and shows the address when a row fails. The
// UTF-8 conversion is needed because the stream is narrow.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << standin::Utf16ToUtf8(c.given); }

class GatewayAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(GatewayAddressTable, SplitsIntoServerUrlHostPortAndRealm) {
    const AddressCase& c = GetParam();
    const GatewayAddress address = ParseGatewayAddress(c.given);
    EXPECT_EQ(address.serverUrl, c.serverUrl);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.realm, c.realm);
    EXPECT_EQ(GatewayPortNumber(address.port), c.portNumber);
}

// A realm of 64 characters is the longest accepted. One more rejects the whole address instead of
// cutting the realm.
const std::u16string kRealm64(64, u'r');
const std::u16string kRealm65(65, u'r');

// Port 443 is filled in only when no port separator is found, so "h:" keeps an empty port. For
// "[::1" the default is appended first, giving "[::1:443", and the split at the first ":" then
// leaves host "[" and port ":1:443", which reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, GatewayAddressTable,
    ::testing::Values(
        AddressCase{u"vpn.example", u"vpn.example:443", u"vpn.example", u"443", u"", 443},
        AddressCase{u"vpn.example:10443", u"vpn.example:10443", u"vpn.example", u"10443", u"", 10443},
        AddressCase{u"vpn.example/sales", u"vpn.example:443", u"vpn.example", u"443", u"sales", 443},
        AddressCase{u"https://vpn.example/sales", u"vpn.example:443", u"vpn.example", u"443", u"sales", 443},
        AddressCase{u"HtTpS://vpn.example:8443/", u"vpn.example:8443", u"vpn.example", u"8443", u"", 8443},
        AddressCase{u"https://vpn.example", u"vpn.example:443", u"vpn.example", u"443", u"", 443},
        // the realm is everything after the host's "/", further slashes included
        AddressCase{u"vpn.example/a/b", u"vpn.example:443", u"vpn.example", u"443", u"a/b", 443},
        AddressCase{u"vpn.example/" + kRealm64, u"vpn.example:443", u"vpn.example", u"443", kRealm64, 443},
        AddressCase{u"vpn.example/" + kRealm65, u"", u"", u"", u"", 0},
        AddressCase{u"ftp://vpn.example", u"", u"", u"", u"", 0},
        AddressCase{u"//vpn.example", u"", u"", u"", u"", 0},
        AddressCase{u"https:///realm", u"", u"", u"", u"", 0},
        AddressCase{u"vpn.example/r//x", u"", u"", u"", u"", 0},
        AddressCase{u"", u"", u"", u"", u"", 0},
        // IPv6 literals keep their brackets
        AddressCase{u"[::1]", u"[::1]:443", u"[::1]", u"443", u"", 443},
        AddressCase{u"[::1]:8443", u"[::1]:8443", u"[::1]", u"8443", u"", 8443},
        AddressCase{u"https://[fe80::1]:8443/r", u"[fe80::1]:8443", u"[fe80::1]", u"8443", u"r", 8443},
        // no "]:" after an unclosed bracket: the port is made up and unreadable
        AddressCase{u"[::1", u"[::1:443", u"[", u":1:443", u"", 0},
        // an unbracketed literal has no host before its first ":"
        AddressCase{u"::1", u"", u"", u"", u"", 0},
        AddressCase{u":443", u"", u"", u"", u"", 0},
        // the port as _wtoi reads it, then checked for range
        AddressCase{u"h:0", u"h:0", u"h", u"0", u"", 0},
        AddressCase{u"h:abc", u"h:abc", u"h", u"abc", u"", 0},
        AddressCase{u"h:443abc", u"h:443abc", u"h", u"443abc", u"", 443},
        AddressCase{u"h:65535", u"h:65535", u"h", u"65535", u"", 65535},
        AddressCase{u"h:65536", u"h:65536", u"h", u"65536", u"", 0},
        AddressCase{u"h:70000", u"h:70000", u"h", u"70000", u"", 0},
        AddressCase{u"h:-1", u"h:-1", u"h", u"-1", u"", 0},
        AddressCase{u"h:", u"h:", u"h", u"", u"", 0}));

}  // namespace
