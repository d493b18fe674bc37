/*
 * Picks values out of gateway replies by searching for start and end markers instead of parsing
 * markup. The readers keep no state between calls; they fill a struct, and the numbers they find
 * go through atoi, directly or by way of GatewayNumber. The two time-out functions then bound the
 * values from the information XML and the login page to a receive time-out in seconds, where 0
 * means none.
 */
#include "common/tessolink/session/tunnel_page.h"

#include <algorithm>

#include "common/tessolink/session/login_page_markers.h"
#include "common/tessolink/session/login_page_text.h"
#include "platform/crt/string_functions.h"

namespace tessolink::session {

namespace {

constexpr int kMaxAuthTimeoutSeconds = 300;
constexpr unsigned kMinAuthTimeoutSeconds = 30;

}  // namespace

int GatewayNumber(std::u16string_view text) {
    // Only units 1 to 0x7F are copied, so the narrowing cast loses nothing; atoi then stops at the
    // first character that is not part of the number, so "12.3" gives 12.
    std::string digits;
    for (char16_t c : text) {
        if (c == 0 || c > 0x7F) break;
        digits.push_back(static_cast<char>(c));
    }
    return crt::atoi(digits.c_str());
}

// The checks run in order and the first failure returns, so after -16 or -17 the cookie and
// argument are already filled in while the later fields are untouched. The fields are complete
// only when the result is 0.
int ReadTunnelPage(const CString& page, const CString& host, int port, TunnelPageFields& fields) {
    if (ContainsAfterStart(page, markers::kTooManyBadAttempts)) return -18;

    size_t first = 0;
    size_t length = 0;
    switch (ScanBetween(page.View(), markers::kTunnelCookieStart, markers::kTunnelCookieEnd, first, length)) {
        case MarkerScan::NoStart: return -14;
        case MarkerScan::NoEnd: return -15;
        case MarkerScan::Found: break;
    }
    fields.tunnelCookie = CString(page.View().substr(first, length));
    fields.tunnelArgument.Format(u"%s:%d", host.GetString(), port);
    fields.tunnelArgument += u"?";
    fields.tunnelArgument += fields.tunnelCookie;

    MarkerScan text6 = ScanBetween(page.View(), markers::kText6Start, markers::kQuote, first, length);
    // The lower-case spelling is tried only when the first start marker is absent; a first marker
    // without its closing quote ends in -17.
    if (text6 == MarkerScan::NoStart)
        text6 = ScanBetween(page.View(), markers::kText6StartLower, markers::kQuote, first, length);
    if (text6 == MarkerScan::NoStart) return -16;
    if (text6 == MarkerScan::NoEnd) return -17;
    fields.text6 = CString(page.View().substr(first, length));

    fields.gatewayVersion = 0;
    if (ScanBetween(page.View(), markers::kGatewayVersionStart, markers::kGatewayVersionEnd, first, length) ==
        MarkerScan::Found)
        fields.gatewayVersion = GatewayNumber(page.View().substr(first, length));

    fields.disableSavePassword = page.Find(markers::kDisableSavePassword) >= 0;

    // The search runs on a lower-cased copy, so the case the page uses does not matter. The
    // offsets found belong to that copy, and the value must be cut from it, not from the page.
    CString lower = page;
    lower.MakeLower();
    fields.text7 = 0;
    if (ScanBetween(lower.View(), markers::kText7Start, markers::kQuote, first, length) == MarkerScan::Found &&
        GatewayNumber(lower.View().substr(first, length)) == 1)
        fields.text7 = 1;

    fields.limitUser = page.Find(markers::kLimitUser) >= 0;
    return 0;
}

TunnelXmlFacts ReadTunnelXml(std::string_view xml) {
    TunnelXmlFacts facts;
    facts.offersIpv6 = ContainsAfterStart(xml, markers::kTunnelIpv6);
    facts.addressError = xml.find(markers::kAssignedIpv4Error) != std::string_view::npos ||
                         xml.find(markers::kAssignedIpv6Error) != std::string_view::npos;
    facts.hasAuthSession = xml.find(markers::kAuthSession) != std::string_view::npos;
    return facts;
}

LoginPageFacts ReadLoginPage(std::string_view page, std::string_view contentType) {
    LoginPageFacts facts;
    size_t first = 0;
    size_t length = 0;
    if (ScanBetween(page, markers::kRemoteAuthTimeoutStart, markers::kCommentEnd, first, length) ==
        MarkerScan::Found) {
        facts.hasAuthTimeout = true;
        // The copy gives atoi the terminating NUL that a view into the page lacks.
        std::string value(page.substr(first, length));
        facts.authTimeout = crt::atoi(value.c_str());
    }
    facts.utf8 = contentType.find(markers::kCharsetUtf8Lower) != std::string_view::npos ||
                 contentType.find(markers::kCharsetUtf8Upper) != std::string_view::npos;
    CString wide = PageTextOfBytes(page);
    facts.codeField = ContainsAfterStart(wide, markers::kCodeFieldBare) ||
                      ContainsAfterStart(wide, markers::kCodeFieldQuoted);
    return facts;
}

int InfoAuthTimeoutSeconds(int fromInfo) {
    // As unsigned, -1 becomes 4294967295 and is capped to 300; 30 gives 0, and 31 stays 31.
    auto value = static_cast<unsigned>(fromInfo);
    if (value <= kMinAuthTimeoutSeconds) return 0;
    return static_cast<int>(std::min(value, static_cast<unsigned>(kMaxAuthTimeoutSeconds)));
}

int LoginPageAuthTimeoutSeconds(int fromInfo, const LoginPageFacts& facts) {
    // The comment counts only if the information XML gave a nonzero value, even one too small to
    // set a time-out itself: 20 there and 60 here give 60. This comparison is signed, so a
    // negative page value gives 0.
    if (fromInfo == 0 || !facts.hasAuthTimeout || facts.authTimeout <= static_cast<int>(kMinAuthTimeoutSeconds))
        return 0;
    return std::min(facts.authTimeout, kMaxAuthTimeoutSeconds);
}

}  // namespace tessolink::session
