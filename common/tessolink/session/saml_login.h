// The single-sign-on logins: a SAML result that the host hands over as form data (kind 1) or as an
// authentication id (kind 2), and the automatic Azure login with the host's bearer token (kind 4). The
// library never talks to the identity provider: what the host gives is opaque and goes to the gateway
// as it is, and the user name comes back from the gateway's portal.
#pragma once

#include <string>
#include <string_view>

namespace tessolink::session {

namespace saml_paths {

inline constexpr const char16_t* kFormLogin = u"/remote/saml/login";
inline constexpr const char16_t* kAuthId = u"/remote/saml/auth_id?id=";
inline constexpr const char16_t* kAutoAuth = u"/remote/saml/autoauth?type=azure";
inline constexpr const char16_t* kAutoAuthRealm = u"&realm=";
inline constexpr const char16_t* kPortal = u"/remote/portal";

}  // namespace saml_paths

enum SamlLoginError : int {
    kSamlFormPostFailed = -6005,   // the kind-1 POST failed and the request engine left no code
    kSamlAuthIdFailed = -6006,     // the kind-2 GET failed (or the id cannot stand in a request line)
    kSamlPortalFailed = -6007,     // the portal could not be read
    kSamlAutoAuthFailed = -6008,   // the kind-4 GET failed and the request engine left no code
    kSamlNoUserKey = -6008,        // the portal names no user: the same code, a second cause
    kSamlOnlySpaces = -6009,       // nothing but spaces after the key
    kSamlUserNotString = -6010,    // the value after the key is not a string
    kSamlUserUnterminated = -6011, // no unescaped closing quote
};

// The tunnel service takes the user name in a buffer of 261 characters.
inline constexpr int kSamlUserNameMaxLength = 260;

// The user name in the portal's reply: the string after the first "\"user\":" and any spaces (tabs are
// not skipped). The reply may not be pure JSON, so the key is found by plain search; the string ends at
// the first quote that is not escaped, and its JSON escapes are decoded (\" \\ \/ \b \f \n \r \t and
// \uXXXX, surrogate pairs joined, a lone surrogate becoming U+FFFD; an escape that is none of these stays
// as it is). The UTF-8 result is converted as the tunnel service's buffer takes it: at most 260 wide
// characters, cut on a character boundary, ending at a NUL. 0 with `name` set, or one of the codes above
// with `name` untouched.
int ReadSamlUserName(std::string_view portal, std::u16string& name);

}  // namespace tessolink::session
