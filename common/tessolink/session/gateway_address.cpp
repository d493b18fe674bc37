/*
 * Splits a gateway address into host, port and realm by plain text search. ParseGatewayAddress
 * first cuts off scheme and realm, then completes the port, and last separates host from port.
 * Every refusal returns a fresh empty result, so a realm stored earlier does not survive it. The
 * port stays text and is not checked until GatewayPortNumber reads it.
 */
#include "common/tessolink/session/gateway_address.h"

#include "platform/crt/string_functions.h"

namespace tessolink::session {
namespace {

constexpr std::u16string_view kScheme = u"https://";

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view left, std::u16string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (FoldAscii(left[i]) != FoldAscii(right[i])) return false;
    }
    return true;
}

// Colons inside an IPv6 literal are not a port: "[::1]" has none, "[::1]:8443" has one.
bool HasPort(std::u16string_view url) {
    const bool hasColon = url.find(u':') != std::u16string_view::npos;
    const bool hasBracket = url.find(u'[') != std::u16string_view::npos;
    return (hasColon && !hasBracket) || url.find(u"]:") != std::u16string_view::npos;
}

}  // namespace

// For example, "gw:8443/staff" gives server URL "gw:8443", host "gw", port "8443" and realm
// "staff"; plain "gw" gives "gw:443" and no realm.
GatewayAddress ParseGatewayAddress(std::u16string_view address) {
    GatewayAddress out;
    std::u16string_view url = address;
    if (address.find(u'/') != std::u16string_view::npos) {
        size_t hostStart = 0;
        const size_t slashes = address.find(u"//");
        if (slashes != std::u16string_view::npos) {
            // The first "//" must end the scheme exactly. A "//" inside the realm is therefore
            // accepted after a scheme but refused without one.
            if (!EqualsIgnoringAsciiCase(address.substr(0, slashes + 2), kScheme)) return {};
            hostStart = slashes + 2;
        }
        const size_t hostEnd = address.find(u'/', hostStart);
        if (hostEnd == std::u16string_view::npos) {
            url = address.substr(hostStart);
        } else {
            url = address.substr(hostStart, hostEnd - hostStart);
            const std::u16string_view realm = address.substr(hostEnd + 1);
            if (realm.size() > kGatewayRealmMax) return {};
            out.realm.assign(realm);
        }
    }
    if (url.empty()) return {};

    out.serverUrl.assign(url);
    if (!HasPort(url)) {
        out.serverUrl += u':';
        out.serverUrl += kGatewayDefaultPort;
    }
    const size_t bracket = out.serverUrl.find(u']');
    // Searching from the "]" skips the literal's own colons: in "[::1]:443" the bracket is at 4
    // and the colon at 5.
    const size_t colon = out.serverUrl.find(u':', bracket == std::u16string::npos ? 0 : bracket);
    // Reached when the colons all stand before a "]" and there is no "[": "1:2]" counts as having
    // a port above, yet none follows the bracket, so the default is added here.
    if (colon == std::u16string::npos) {
        out.host = out.serverUrl;
        out.port = kGatewayDefaultPort;
        out.serverUrl += u':';
        out.serverUrl += kGatewayDefaultPort;
    } else {
        out.host = out.serverUrl.substr(0, colon);
        out.port = out.serverUrl.substr(colon + 1);
    }
    // Nothing can be probed or logged in to without a host (":443", "::1").
    if (out.host.empty()) return {};
    return out;
}

int GatewayPortNumber(const std::u16string& port) {
    // A port without leading digits, such as the empty one of "gw:", reads as 0 and is reported as
    // 0 too.
    const int number = _wtoi(port.c_str());
    return number >= 1 && number <= 65535 ? number : 0;
}

}  // namespace tessolink::session
