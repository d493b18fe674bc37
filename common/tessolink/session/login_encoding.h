// The login-request encoding: the body of a "/remote/logincheck" POST becomes "enc=" + version + nonce +
// the masked length + the masked request + plain padding, in lower-case hexadecimal.
//
// This is obfuscation that the gateway asks for, not encryption: anyone who knows the salt (sent in the
// clear in "/remote/info") and the fixed text can decode it. TLS is what protects the login.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/tessolink/session/login_encoding_fixed_text.h"
#include "common/tessolink/session/login_encoding_keystream.h"

namespace tessolink::session {

// Results besides the byte count.
inline constexpr int kEncodeBadArgument = -1;     // null output, or an output below 16 bytes
inline constexpr int kEncodeTooLong = -2;         // a request of 65536 bytes or more
inline constexpr int kEncodeOutputTooSmall = -3;  // an output below the total length
inline constexpr int kEncodeNoKeystream = -4;     // the digest or the fixed text is not available

inline constexpr size_t kLoginRequestMaxLength = 65535;

// The total length T = 13 + 2 * (L + 2 rounded up to a multiple of B), terminator included.
size_t EncodedLoginRequestSize(LoginEncodingForm form, size_t requestLength);

// The character of "0123456789abcdef" for the low four bits.
char HexDigitOfNibble(int value);

struct LoginEncodingKey {
    LoginEncodingForm form;
    const LoginEncodingDigests* digests;      // null: no keystream can be made
    const char* salt;                         // NUL-terminated
    uint32_t nonce;                           // bits 23..0 are written
    const LoginEncodingFixedText* fixedText;  // null: the setting could not be read
};

// Encodes `request` into `out`. Returns the bytes written including the terminator, or one of the
// negative results above. Nothing is written for -1, -2 and -3; for -4 the output is left empty.
int EncodeLoginRequest(const LoginEncodingKey& key, unsigned char* out, int outSize,
                       std::string_view request);

}  // namespace tessolink::session
