// What the tunnel service reads out of a request record: the code and its payload, decoded by the
// payload kind of each code. Shared by the double and by the tests that check the bytes on the wire.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"

namespace peers {

enum class PayloadKind { None, Text, U32, Byte, Connect, Lockdown, Fingerprint };

struct DecodedRequest {
    uint16_t code = 0;
    PayloadKind kind = PayloadKind::None;
    std::string text;                    // Text: bounded by the code's field size
    uint32_t value = 0;                  // U32 at 6
    uint8_t flag = 0;                    // Byte at 6
    SSL_VPN_CONNECT_INFO connect{};      // Connect at 8
    std::string username;                // Connect: the user name, bounded by its field
    int32_t lockdown[2] = {0, 0};        // Lockdown at 8 and 12
    std::array<uint8_t, kSslvpnFingerprintSize> fingerprint{};  // Fingerprint at 6
};

PayloadKind PayloadKindOf(uint16_t code);
// The source field size of a text code (0 for the others).
size_t TextFieldSizeOf(uint16_t code);
DecodedRequest DecodeRequest(const SSL_VPN_PIPE_REQUEST& request);

// One line about a request; the payloads that carry secrets (the server text with its cookie, the user
// name, the proxy logon and credential) are masked unless `reveal`.
std::string DescribeRequest(const DecodedRequest& request, bool reveal);

// Hex of bytes and back (tests read records across processes this way).
std::string ToHex(const uint8_t* data, size_t size);
bool FromHex(const std::string& hex, uint8_t* out, size_t size);

}  // namespace peers
