/*
 * Turns a raw request record into its code and typed payload, and turns the result into a log
 * line. PayloadKindOf is the central table: DecodeRequest uses the kind to choose which bytes to
 * read, and DescribeRequest switches on the same kind to choose what to print. The hex helpers
 * work on plain byte arrays and are independent of the record layout. Nothing here keeps state
 * between calls.
 */
#include "tests/peers/tunnel_service/tunnel_request_decoder.h"

#include <cstring>

#include "common/tessolink/tunnel/sslvpn_pipe_request.h"

namespace peers {

using namespace tessolink::tunnel;

// Codes without a payload and unknown codes both give None, so decoding an unexpected code yields
// just its number instead of an error.
PayloadKind PayloadKindOf(uint16_t code) {
    switch (code) {
        case kSslvpnSetServer:
        case kSslvpnSetSplitTunnelInfo:
        case kSslvpnSetProxyInfo:
        case kSslvpnSetProxyLogonInfo:
        case kSslvpnSetConnectionName:
        case kSslvpnSaveProxyLogonCredential:
        case kSslvpnSortRedundantServers:
        case kSslvpnSetXml:
        case kSslvpnResolveFqdn:
        case kSslvpnResolveFqdnIpv4Only:
            return PayloadKind::Text;
        case kSslvpnSetVersion:
        case kSslvpnSetDualStack:
            return PayloadKind::U32;
        case kSslvpnSetNeedUidFlag:
        case kSslvpnSetNeedQorsnFlag:
            return PayloadKind::Byte;
        case kSslvpnConnect:
            return PayloadKind::Connect;
        case kSslvpnSetNetworkLockdown:
            return PayloadKind::Lockdown;
        case kSslvpnSetServerCertFingerprint:
            return PayloadKind::Fingerprint;
        default:
            return PayloadKind::None;
    }
}

// Covers the same codes that PayloadKindOf calls Text. A text code added there needs a case here
// too, or its size is reported as 0.
size_t TextFieldSizeOf(uint16_t code) {
    switch (code) {
        case kSslvpnSetServer:
        case kSslvpnSetSplitTunnelInfo:
        case kSslvpnSetXml:
            return 4096;
        case kSslvpnSetProxyInfo:
            return 512;
        case kSslvpnSetProxyLogonInfo:
            return 128;
        case kSslvpnSetConnectionName:
        case kSslvpnSortRedundantServers:
            return 260;
        case kSslvpnSaveProxyLogonCredential:
            return 2048;
        case kSslvpnResolveFqdn:
        case kSslvpnResolveFqdnIpv4Only:
            return 256;
        default:
            return 0;
    }
}

// Fills only the members belonging to the decoded kind; the others keep their defaults. A zero
// value or an empty text therefore means something only after kind has been checked.
DecodedRequest DecodeRequest(const SSL_VPN_PIPE_REQUEST& request) {
    DecodedRequest decoded;
    decoded.code = ReadRequestCode(request);
    decoded.kind = PayloadKindOf(decoded.code);
    switch (decoded.kind) {
        case PayloadKind::Text:
            decoded.text = ReadRequestText(request, kSslvpnPayloadOffset, kSslvpnMaxTextPayload + 1);
            break;
        case PayloadKind::U32:
            decoded.value = ReadRequestU32(request, kSslvpnPayloadOffset);
            break;
        case PayloadKind::Byte:
            decoded.flag = request.bytes[kSslvpnPayloadOffset];
            break;
        case PayloadKind::Connect:
            decoded.connect = ReadConnectInfo(request);
            // strnlen stops at the end of the field, so a name that fills it without a NUL is
            // taken whole and nothing beyond it is read.
            decoded.username = std::string(decoded.connect.szUsername,
                                           strnlen(decoded.connect.szUsername, sizeof decoded.connect.szUsername));
            break;
        case PayloadKind::Lockdown:
            // Two consecutive 32-bit values, read as unsigned and converted so that negative
            // numbers survive.
            decoded.lockdown[0] = static_cast<int32_t>(ReadRequestU32(request, kSslvpnStructuredPayloadOffset));
            decoded.lockdown[1] = static_cast<int32_t>(ReadRequestU32(request, kSslvpnStructuredPayloadOffset + 4));
            break;
        case PayloadKind::Fingerprint:
            std::memcpy(decoded.fingerprint.data(), request.bytes + kSslvpnPayloadOffset, kSslvpnFingerprintSize);
            break;
        case PayloadKind::None:
            break;
    }
    return decoded;
}

namespace {

// Decides by code, not by kind, because most text payloads may be shown. A new code with a secret
// payload has to be added here, and DescribeRequest applies the mask only to the Text and Connect
// kinds.
bool CarriesSecret(uint16_t code) {
    return code == kSslvpnSetServer || code == kSslvpnConnect || code == kSslvpnSetProxyLogonInfo ||
           code == kSslvpnSaveProxyLogonCredential;
}

}  // namespace

std::string DescribeRequest(const DecodedRequest& request, bool reveal) {
    std::string line = "code " + std::to_string(request.code);
    const bool masked = !reveal && CarriesSecret(request.code);
    switch (request.kind) {
        case PayloadKind::Text:
            // Masking still tells the length: a 12-byte server text prints as "text (12 bytes,
            // masked)".
            line += masked ? " text (" + std::to_string(request.text.size()) + " bytes, masked)" : " text \"" + request.text + "\"";
            break;
        case PayloadKind::U32:
            line += " value " + std::to_string(request.value);
            break;
        case PayloadKind::Byte:
            line += " flag " + std::to_string(request.flag);
            break;
        case PayloadKind::Connect:
            // The numeric settings are printed even when masked. The user name becomes four fixed
            // asterisks, which do not give away its length.
            line += " routing " + std::to_string(request.connect.dwExclusiveRouting) + " level+1 " +
                    std::to_string(request.connect.dwLogLevelPlusOne) + " options " +
                    std::to_string(request.connect.dwConnOptionsFlagBits) + " user " +
                    (masked ? std::string("****") : "\"" + request.username + "\"");
            break;
        case PayloadKind::Lockdown:
            line += " lockdown " + std::to_string(request.lockdown[0]) + " " + std::to_string(request.lockdown[1]);
            break;
        case PayloadKind::Fingerprint:
            line += " fingerprint " + ToHex(request.fingerprint.data(), request.fingerprint.size());
            break;
        case PayloadKind::None:
            break;
    }
    return line;
}

// Writes two upper-case digits per byte, high half first and without separators: 0x3F becomes
// "3F".
std::string ToHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[data[i] >> 4]);
        hex.push_back(kDigits[data[i] & 15]);
    }
    return hex;
}

// Needs exactly two digits per byte, in either case, and room for size bytes in out. On a bad
// digit the bytes before it have already been written: "12G4" with size 2 stores 0x12 and then
// returns false.
bool FromHex(const std::string& hex, uint8_t* out, size_t size) {
    if (hex.size() != size * 2) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < size; ++i) {
        const int high = digit(hex[2 * i]);
        const int low = digit(hex[2 * i + 1]);
        // Checked before the halves are combined, since -1 would otherwise be shifted into a
        // plausible byte.
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<uint8_t>((high << 4) | low);
    }
    return true;
}

}  // namespace peers
