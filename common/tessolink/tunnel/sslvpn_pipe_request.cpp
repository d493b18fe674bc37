/*
 * Fills and reads the fixed request record by byte offset. A builder calls BeginRequest first,
 * since it clears the whole record, and then the writers that its code needs; the Read functions
 * take the same offsets back. Writers drop a field that would cross the record's end and readers
 * give zero or an empty text, so neither side reports a bad offset.
 */
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"

#include <algorithm>
#include <cstring>

namespace tessolink::tunnel {

void StoreLittleEndian32(uint8_t* at, uint32_t value) {
    // The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLittleEndian32(const uint8_t* at) {
    uint32_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: 04 03 02 01
    // gives 0x01020304.
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

void BeginRequest(SSL_VPN_PIPE_REQUEST& request, uint16_t code) {
    // Clears what an earlier request left in the record, so unused payload bytes go out as zeros.
    std::memset(request.bytes, 0, sizeof request.bytes);
    request.bytes[kSslvpnCodeOffset] = static_cast<uint8_t>(code);
    request.bytes[kSslvpnCodeOffset + 1] = static_cast<uint8_t>(code >> 8);
}

void WriteRequestText(SSL_VPN_PIPE_REQUEST& request, const char* text, size_t fieldSize) {
    if (text == nullptr) return;
    // The cap keeps the text and its NUL inside the record: 4095 bytes from offset 6 put the NUL
    // at 4101, below 4104.
    const size_t length = strnlen(text, std::min(fieldSize, kSslvpnMaxTextPayload));
    std::memcpy(request.bytes + kSslvpnPayloadOffset, text, length);
    request.bytes[kSslvpnPayloadOffset + length] = 0;
}

void WriteRequestU32(SSL_VPN_PIPE_REQUEST& request, size_t offset, uint32_t value) {
    // The last offset that fits is 4100; a value beyond it is dropped whole, never cut.
    if (offset + 4 > sizeof request.bytes) return;
    StoreLittleEndian32(request.bytes + offset, value);
}

void WriteRequestByte(SSL_VPN_PIPE_REQUEST& request, size_t offset, uint8_t value) {
    if (offset < sizeof request.bytes) request.bytes[offset] = value;
}

void WriteRequestBytes(SSL_VPN_PIPE_REQUEST& request, size_t offset, const void* data, size_t size) {
    // Comparing against the room left avoids a sum that could wrap for a huge size. At offset
    // 4100, 4 bytes fit and 5 write nothing.
    if (offset > sizeof request.bytes || size > sizeof request.bytes - offset) return;
    std::memcpy(request.bytes + offset, data, size);
}

void WriteConnectInfo(SSL_VPN_PIPE_REQUEST& request, const SSL_VPN_CONNECT_INFO& info) {
    // The structured payload starts at 8, not at the text offset 6; bytes 6 and 7 keep the zeros
    // of BeginRequest.
    constexpr size_t base = kSslvpnStructuredPayloadOffset;
    WriteRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwExclusiveRouting), info.dwExclusiveRouting);
    WriteRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwLogLevelPlusOne), info.dwLogLevelPlusOne);
    WriteRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwConnOptionsFlagBits),
                    info.dwConnOptionsFlagBits);
    WriteRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwReserved), info.dwReserved);
    // Copies all 128 bytes, including whatever follows the NUL in the caller's field.
    WriteRequestBytes(request, base + offsetof(SSL_VPN_CONNECT_INFO, szUsername), info.szUsername,
                      sizeof info.szUsername);
    WriteRequestBytes(request, base + offsetof(SSL_VPN_CONNECT_INFO, ipAddrInfo), &info.ipAddrInfo,
                      sizeof info.ipAddrInfo);
}

uint16_t ReadRequestCode(const SSL_VPN_PIPE_REQUEST& request) {
    return static_cast<uint16_t>(request.bytes[kSslvpnCodeOffset] | (request.bytes[kSslvpnCodeOffset + 1] << 8));
}

uint32_t ReadRequestU32(const SSL_VPN_PIPE_REQUEST& request, size_t offset) {
    // A 0 from here can also be a stored zero; callers cannot tell the two apart.
    if (offset + 4 > sizeof request.bytes) return 0;
    return LoadLittleEndian32(request.bytes + offset);
}

std::string ReadRequestText(const SSL_VPN_PIPE_REQUEST& request, size_t offset, size_t limit) {
    if (offset >= sizeof request.bytes) return {};
    const char* text = reinterpret_cast<const char*>(request.bytes + offset);
    return std::string(text, strnlen(text, std::min(limit, sizeof request.bytes - offset)));
}

SSL_VPN_CONNECT_INFO ReadConnectInfo(const SSL_VPN_PIPE_REQUEST& request) {
    constexpr size_t base = kSslvpnStructuredPayloadOffset;
    SSL_VPN_CONNECT_INFO info{};
    info.dwExclusiveRouting = ReadRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwExclusiveRouting));
    info.dwLogLevelPlusOne = ReadRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwLogLevelPlusOne));
    info.dwConnOptionsFlagBits =
        ReadRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwConnOptionsFlagBits));
    info.dwReserved = ReadRequestU32(request, base + offsetof(SSL_VPN_CONNECT_INFO, dwReserved));
    // The name is copied as it stands and may fill its field without a NUL, so read it with a
    // bound.
    std::memcpy(info.szUsername, request.bytes + base + offsetof(SSL_VPN_CONNECT_INFO, szUsername),
                sizeof info.szUsername);
    std::memcpy(&info.ipAddrInfo, request.bytes + base + offsetof(SSL_VPN_CONNECT_INFO, ipAddrInfo),
                sizeof info.ipAddrInfo);
    return info;
}

}  // namespace tessolink::tunnel
