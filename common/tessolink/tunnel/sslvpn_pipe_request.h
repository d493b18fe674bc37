// Building and reading the tunnel pipe's request record. The payload starts at offset 6, so the 32-bit
// values of codes 11 and 23 are unaligned: every field is written and read byte by byte, little-endian,
// never through a cast to a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"

namespace tessolink::tunnel {

// Zeroes the record and writes the code at offset 4.
void BeginRequest(SSL_VPN_PIPE_REQUEST& request, uint16_t code);

// Copies a text from a field of `fieldSize` bytes to offset 6: at most min(fieldSize, 4095) bytes up to
// the first NUL, then a NUL. Null copies nothing.
void WriteRequestText(SSL_VPN_PIPE_REQUEST& request, const char* text, size_t fieldSize);
void WriteRequestU32(SSL_VPN_PIPE_REQUEST& request, size_t offset, uint32_t value);
void WriteRequestByte(SSL_VPN_PIPE_REQUEST& request, size_t offset, uint8_t value);
void WriteRequestBytes(SSL_VPN_PIPE_REQUEST& request, size_t offset, const void* data, size_t size);
// The connect payload at offset 8, field by field.
void WriteConnectInfo(SSL_VPN_PIPE_REQUEST& request, const SSL_VPN_CONNECT_INFO& info);

uint16_t ReadRequestCode(const SSL_VPN_PIPE_REQUEST& request);
uint32_t ReadRequestU32(const SSL_VPN_PIPE_REQUEST& request, size_t offset);
// The NUL-terminated text at `offset`, bounded by `limit` bytes and by the record's end.
std::string ReadRequestText(const SSL_VPN_PIPE_REQUEST& request, size_t offset, size_t limit);
SSL_VPN_CONNECT_INFO ReadConnectInfo(const SSL_VPN_PIPE_REQUEST& request);

// Little-endian helpers on plain bytes.
void StoreLittleEndian32(uint8_t* at, uint32_t value);
uint32_t LoadLittleEndian32(const uint8_t* at);

}  // namespace tessolink::tunnel
