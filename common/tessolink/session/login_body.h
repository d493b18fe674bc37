// The body of the login POST and the encodings of its values.
//
// Every value is form-encoded within a fixed limit; a value that does not fit goes out empty, as the
// gateway expects. Every text here that holds a credential lives in a string that zeroes the memory it
// releases.
#pragma once

#include <string_view>

#include "common/tessolink/session/sslvpn_info_xml.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"

namespace tessolink::session {

// Capacities in characters, the terminator included.
inline constexpr int kRealmEncodingCapacity = 1023;
inline constexpr int kCredentialEncodingCapacity = 511;

inline constexpr const char16_t* kLoginBodyTail = u"&just_logged_in=1&redir=%2Fremote%2Findex";
inline constexpr const char16_t* kAjaxField = u"&ajax=1";

struct LoginBodyInputs {
    const char16_t* realm = nullptr;  // null or empty: none
    const char16_t* user = nullptr;
    const char* userUtf8 = nullptr;
    const char16_t* password = nullptr;
    const char* passwordUtf8 = nullptr;
    bool utf8Page = false;   // the login page declared UTF-8: send the UTF-8 forms
    bool codeField = false;  // the login form has a token code field
};

// The realm form-encoded within its limit; empty when it does not fit.
CString EncodeRealm(const char16_t* realm);
// A user name or password form-encoded within its limit: the UTF-8 bytes on a UTF-8 page, else the wide
// text (characters above 0xFF keep their low eight bits). Empty when it does not fit.
CString EncodeCredential(const char16_t* wide, const char* utf8, bool utf8Page);

// "[realm=R&]username=U&credential=P&just_logged_in=1&redir=%2Fremote%2Findex[&ajax=1]".
CString BuildLoginBody(const LoginBodyInputs& inputs);

// The UTF-8 form of wide text into a wiping string (unpaired surrogates become U+FFFD). The output is
// wiped first.
void Utf8OfWide(std::u16string_view text, SecureString& out);

// The body as it goes out when the gateway asked for encoding (a salt in its information): "enc=..." in
// `out`, with MD5 or, when the gateway's flags ask for it, SHA3-256. The buffer is sized from the
// encoder's own total length, so every body length fits. False (and `out` empty) when no encoding was
// asked for or the encoder refused: the plain body then goes out.
bool EncodeLoginBody(CSslvpnInfoXml& info, std::string_view body, SecureString& out);

}  // namespace tessolink::session
