/*
 * Undoes the login encoding: it checks the clear prefix, derives a keystream from the salt, nonce
 * and fixed text, then unmasks the length and the request. One keystream serves both, so its bytes
 * must be drawn in the order the text carries them. Checks run from front to back and the first
 * failure decides the status.
 */
#include "tests/peers/login_encoding/login_encoding_decoder.h"

#include "common/tessolink/session/login_encoding.h"
#include "common/tessolink/session/login_encoding_keystream.h"

namespace peers::login_encoding {
namespace {

using tessolink::session::EncodedLoginRequestSize;
using tessolink::session::LoginEncodingDigests;
using tessolink::session::LoginEncodingFixedText;
using tessolink::session::LoginEncodingForm;
using tessolink::session::LoginKeystream;

// Upper-case digits are refused, so "3F" fails where "3f" gives 63.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the pair of hexadecimal digits at `at`; -1 when they are not two lower-case digits.
int HexByte(std::string_view text, size_t at) {
    if (at + 1 >= text.size()) return -1;
    int high = HexValue(text[at]);
    int low = HexValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

const char* DecodeStatusName(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ok:
            return "ok";
        case DecodeStatus::NotEncoded:
            return "not encoded";
        case DecodeStatus::UnknownVersion:
            return "unknown version";
        case DecodeStatus::BadHex:
            return "bad hexadecimal";
        case DecodeStatus::WrongLength:
            return "wrong length";
        case DecodeStatus::BadPadding:
            return "bad padding";
        case DecodeStatus::NoKeystream:
            return "no keystream";
    }
    return "?";
}

DecodeStatus DecodeLoginRequest(std::string_view body, std::string_view salt,
                                const LoginEncodingFixedText& fixedText, DecodedLoginRequest& out) {
    // Clears results of an earlier call. After a later failure `out` still holds whatever was read
    // up to that point.
    out = DecodedLoginRequest{};
    if (!body.empty() && body.back() == '\0') body.remove_suffix(1);
    if (body.substr(0, 4) != "enc=") return DecodeStatus::NotEncoded;
    // The prefix check guarantees four characters, so this cannot start past the end; a bare
    // "enc=" gives an empty version and is refused below.
    std::string_view version = body.substr(4, 2);
    if (version != "00" && version != "01") return DecodeStatus::UnknownVersion;
    LoginEncodingForm form = version == "01" ? LoginEncodingForm::Sha3_256 : LoginEncodingForm::Md5;
    for (size_t i = 6; i < 12; ++i) {
        if (i >= body.size() || HexValue(body[i]) < 0) return DecodeStatus::BadHex;
    }
    out.sha3 = form == LoginEncodingForm::Sha3_256;
    out.nonceText = std::string(body.substr(4, 8));

    LoginKeystream keystream(LoginEncodingDigests::Process(), form);
    if (!keystream.Start(salt, out.nonceText, fixedText)) return DecodeStatus::NoKeystream;
    unsigned char k0 = 0;
    unsigned char k1 = 0;
    int low = HexByte(body, 12);
    int high = HexByte(body, 14);
    if (low < 0 || high < 0) return DecodeStatus::BadHex;
    if (!keystream.Next(k0) || !keystream.Next(k1)) return DecodeStatus::NoKeystream;
    // The low byte comes first: unmasked bytes 2c and 01 give 0x012c, a length of 300.
    out.declaredLength = static_cast<size_t>((low ^ k0) | ((high ^ k1) << 8));
    // The added one stands for the terminator, which was removed above or never passed in. This
    // ties the declared length to the real size before the loop trusts it.
    if (body.size() + 1 != EncodedLoginRequestSize(form, out.declaredLength))
        return DecodeStatus::WrongLength;

    // Skips the prefix (4), version (2), nonce (6) and masked length (4).
    size_t at = 16;
    for (size_t i = 0; i < out.declaredLength; ++i, at += 2) {
        int value = HexByte(body, at);
        if (value < 0) return DecodeStatus::BadHex;
        unsigned char k = 0;
        if (!keystream.Next(k)) return DecodeStatus::NoKeystream;
        out.request.push_back(static_cast<char>(value ^ k));
    }
    // Padding is compared as plain text and draws no keystream bytes. A lone last digit also
    // fails, being shorter than a pair.
    for (; at < body.size(); at += 2) {
        if (body.substr(at, 2) != "00") return DecodeStatus::BadPadding;
    }
    return DecodeStatus::Ok;
}

DecodeStatus DecodeLoginRequest(std::string_view body, std::string_view salt, DecodedLoginRequest& out) {
    LoginEncodingFixedText fixedText{};
    if (!tessolink::session::LoadLoginEncodingFixedText(fixedText)) {
        // The other overload is not reached on this path, so the old result is cleared here.
        out = DecodedLoginRequest{};
        return DecodeStatus::NoKeystream;
    }
    return DecodeLoginRequest(body, salt, fixedText, out);
}

}  // namespace peers::login_encoding
