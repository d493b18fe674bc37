// Reads an encoded login request ("enc=" + version + nonce + masked length + masked request + padding) as
// the gateway does, for the gateway double and the tests.
#pragma once

#include <string>
#include <string_view>

#include "common/tessolink/session/login_encoding_fixed_text.h"

namespace peers::login_encoding {

enum class DecodeStatus {
    Ok,
    NotEncoded,      // no "enc=" prefix
    UnknownVersion,  // neither "00" nor "01"
    BadHex,          // a character that is not a lower-case hexadecimal digit, or an odd count
    WrongLength,     // the text is not 13 + 2 * roundup(length + 2, B) long (terminator counted)
    BadPadding,      // a padding pair that is not "00"
    NoKeystream,     // the digest or the fixed-text setting is not available
};

const char* DecodeStatusName(DecodeStatus status);

struct DecodedLoginRequest {
    bool sha3 = false;          // version "01"
    std::string nonceText;      // the version and the six nonce digits
    size_t declaredLength = 0;  // the length the text carries
    std::string request;        // the request bytes
};

// Decodes `body` (with or without its terminator) with the gateway's salt and the given fixed text.
DecodeStatus DecodeLoginRequest(std::string_view body, std::string_view salt,
                                const tessolink::session::LoginEncodingFixedText& fixedText,
                                DecodedLoginRequest& out);

// The same with the fixed text of the shared setting under the stand-in root.
DecodeStatus DecodeLoginRequest(std::string_view body, std::string_view salt, DecodedLoginRequest& out);

}  // namespace peers::login_encoding
