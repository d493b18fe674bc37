// The fixed texts the login conversation looks for in the gateway's pages, and the paths it asks for.
// Every marker is a plain, case-sensitive substring unless its comment says otherwise.
#pragma once

namespace tessolink::session::markers {

// "/remote/info": the gateway information XML, at the very start of the reply.
inline constexpr const char* kInfoXmlDeclaration = "<?xml version=";

// "/remote/login".
inline constexpr const char* kRemoteAuthTimeoutStart = "<!--remoteauthtimeout=";
inline constexpr const char* kCommentEnd = "-->";
inline constexpr const char* kCharsetUtf8Lower = "charset=utf-8";
inline constexpr const char* kCharsetUtf8Upper = "charset=UTF-8";
inline constexpr const char16_t* kCodeFieldBare = u"name=code id=code>";
inline constexpr const char16_t* kCodeFieldQuoted = u"name=\"code\" id=\"code\">";

// Any reply.
inline constexpr const char16_t* kLoginConfirm = u"/remote/loginconfirm";
inline constexpr const char* kPermissionDenied = "sslvpnerrmsg=Permission denied.";
inline constexpr const char16_t* kHostCheckLink = u"/remote/hostcheck_validate?";
inline constexpr const char16_t* kHostCheckLinkEnd = u"\">";
inline constexpr const char16_t* kLogoutRedirect = u"top.location=\"/remote/logout\";";
inline constexpr const char16_t* kLogoutRealmRedirect = u"top.location=\"/remote/logout?realm=";

// The tunnel page.
inline constexpr const char16_t* kTooManyBadAttempts = u"Too many bad login attempts";
inline constexpr const char16_t* kTunnelCookieStart = u"cookie_str='";
inline constexpr const char16_t* kTunnelCookieEnd = u"'";
inline constexpr const char16_t* kText6Start = u"<input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"";
inline constexpr const char16_t* kText6StartLower = u"<input type=\"hidden\" NAME=\"text6\" VALUE=\"";
inline constexpr const char16_t* kQuote = u"\"";
inline constexpr const char16_t* kGatewayVersionStart = u"kesvasslvpn.KVGversion = ";
inline constexpr const char16_t* kGatewayVersionEnd = u"\n";
inline constexpr const char16_t* kDisableSavePassword = u"kesvasslvpn.DisableSavePassword = 1";
// Searched in a lower-cased copy of the page.
inline constexpr const char16_t* kText7Start = u"<input type=\"hidden\" name=\"text7\" value=\"";
inline constexpr const char16_t* kLimitUser = u"<!--kvg limit user-->";

// The tunnel XML.
inline constexpr const char* kTunnelIpv6 = "<ipv6>";
inline constexpr const char* kAssignedIpv4Error = "<assigned-addr ipv4='error'";
inline constexpr const char* kAssignedIpv6Error = "<assigned-addr ipv6='error'";
inline constexpr const char* kAuthSession = "<auth-ses";

}  // namespace tessolink::session::markers

namespace tessolink::session::paths {

inline constexpr const char16_t* kLogout = u"/remote/logout";
inline constexpr const char16_t* kInfo = u"/remote/info";
inline constexpr const char16_t* kLogin = u"/remote/login";
inline constexpr const char16_t* kLoginConfirmAccept = u"/remote/loginconfirm?action=login";
inline constexpr const char16_t* kLoginCheck = u"/remote/logincheck";
inline constexpr const char16_t* kHostCheckValidate = u"/remote/hostcheck_validate";
inline constexpr const char16_t* kTunnelPage = u"/remote/kesvasslvpn";
inline constexpr const char16_t* kTunnelXml = u"/remote/kesvasslvpn_xml";
inline constexpr const char16_t* kTunnelXmlDualStack = u"/remote/kesvasslvpn_xml?dual_stack=1";

}  // namespace tessolink::session::paths
