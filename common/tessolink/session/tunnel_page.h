// What the login takes from the gateway's pages once the login itself is over: the tunnel page
// ("/remote/kesvasslvpn", its cookie and tunnel parameters), the tunnel XML, and the facts of the login
// page that steer the conversation.
#pragma once

#include <string>
#include <string_view>

#include "platform/mfc/cstring.h"

namespace tessolink::session {

struct TunnelPageFields {
    CString tunnelCookie;     // cookie_str: the tunnel's own session cookie
    CString tunnelArgument;   // "<host>:<port>?<cookie_str>"
    CString text6;            // split-tunnel information for the tunnel service
    int gatewayVersion = 0;   // 0 when the page gives none
    int text7 = 0;            // exclusive routing: 1 only for the value 1
    bool disableSavePassword = false;
    bool limitUser = false;   // the gateway allows the user one connection only
};

// 0, or the login's error: -18 (too many bad login attempts), -14/-15 (cookie missing / unterminated),
// -16/-17 (text6 missing / unterminated). `page` is the page's wide copy, byte for character.
int ReadTunnelPage(const CString& page, const CString& host, int port, TunnelPageFields& fields);

struct TunnelXmlFacts {
    bool offersIpv6 = false;         // "<ipv6>" after the first character
    bool addressError = false;       // no tunnel address could be assigned
    bool hasAuthSession = false;     // the auth-session options are present
};

TunnelXmlFacts ReadTunnelXml(std::string_view xml);

struct LoginPageFacts {
    bool hasAuthTimeout = false;  // "<!--remoteauthtimeout=N-->" present
    int authTimeout = 0;          // N, bounded
    bool utf8 = false;            // the content type declares UTF-8
    bool codeField = false;       // the form has a token code field
};

// `page` is the reply's bytes, `contentType` its Content-Type line.
LoginPageFacts ReadLoginPage(std::string_view page, std::string_view contentType);

// The receive time-out (seconds) that the information XML's remote-authentication time-out sets: 0 for
// none, else at most 300. Compared as unsigned, so a negative value counts as large.
int InfoAuthTimeoutSeconds(int fromInfo);
// The one the login page's comment sets, given the information XML's value: 0 when it sets none.
int LoginPageAuthTimeoutSeconds(int fromInfo, const LoginPageFacts& facts);

// The decimal value of a number the gateway wrote, read as the MSVC run-time does, clamped in place of
// overflowing. Characters beyond ASCII end the number.
int GatewayNumber(std::u16string_view text);

}  // namespace tessolink::session
