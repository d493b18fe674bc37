// The records of the tunnel service's pipe "\\.\pipe\KesvaSslvpnNamedPipe": one 4104-byte request
// message from the client and, for every code but 12, one 800-byte reply whose bytes 8..799 are the
// service's status record `_STATUS`. Every integer is little-endian.
//
// `_STATUS`, `SSL_VPN_IPADDR_INFO` and `SSL_VPN_CONNECT_INFO` keep every 32-bit field at a 4-aligned
// offset, so they are plain structs checked field by field below. The request is not: its payload starts
// at offset 6, so it is a byte array filled by the little-endian writers of sslvpn_pipe_request.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/tessolink/runtime/export.h"

// The status structs are taken from the wire as they are; the targets (x86-64, ARM64) are little-endian.
static_assert(std::endian::native == std::endian::little);

inline constexpr const char* kSslvpnPipeName = "\\\\.\\pipe\\KesvaSslvpnNamedPipe";
inline constexpr const char* kSslvpnServiceName = "KesvaSslvpnDaemon";

enum SslvpnRequestCode : uint16_t {
    kSslvpnSetServer = 0,
    kSslvpnGetStatus = 1,
    kSslvpnConnect = 4,
    kSslvpnDisconnect = 5,
    kSslvpnCleanup = 6,
    kSslvpnSetSplitTunnelInfo = 8,
    kSslvpnSetProxyInfo = 9,
    kSslvpnSetProxyLogonInfo = 10,
    kSslvpnSetVersion = 11,
    kSslvpnSetConnectionName = 12,
    kSslvpnQueryTunnelStatus = 13,
    kSslvpnSaveProxyLogonCredential = 14,
    kSslvpnSetConnectEventStart = 15,
    kSslvpnSortRedundantServers = 20,
    kSslvpnSetNeedUidFlag = 21,
    kSslvpnSetNeedQorsnFlag = 22,
    kSslvpnSetDualStack = 23,
    kSslvpnSetXml = 24,
    kSslvpnResolveFqdn = 26,
    kSslvpnRemoveFqdnFromHosts = 27,
    kSslvpnResolveFqdnIpv4Only = 28,
    kSslvpnSetNetworkLockdown = 29,
    kSslvpnSetServerCertFingerprint = 30,
};

inline constexpr size_t kSslvpnRequestSize = 4104;
inline constexpr size_t kSslvpnReplySize = 800;
inline constexpr size_t kSslvpnReplyHeaderSize = 8;
inline constexpr size_t kSslvpnCodeOffset = 4;
inline constexpr size_t kSslvpnPayloadOffset = 6;
inline constexpr size_t kSslvpnStructuredPayloadOffset = 8;
// A text payload is cut to this many bytes before its NUL.
inline constexpr size_t kSslvpnMaxTextPayload = 4095;
inline constexpr size_t kSslvpnFingerprintSize = 20;

// The gateway's address as the engine resolved it.
struct TESSOLINK_API SSL_VPN_IPADDR_INFO {
    uint8_t abIpv4[4];  // network byte order, or 0
    uint8_t abReserved4[12];
    uint8_t abIpv6[16];  // network byte order, or 0
    uint8_t abReserved32[32];
};
static_assert(sizeof(SSL_VPN_IPADDR_INFO) == 64);
static_assert(offsetof(SSL_VPN_IPADDR_INFO, abIpv4) == 0);
static_assert(offsetof(SSL_VPN_IPADDR_INFO, abIpv6) == 16);
static_assert(offsetof(SSL_VPN_IPADDR_INFO, abReserved32) == 32);

// The payload of the connect request (code 4); it sits at request offset 8.
struct TESSOLINK_API SSL_VPN_CONNECT_INFO {
    uint32_t dwExclusiveRouting;
    uint32_t dwLogLevelPlusOne;  // 0: no level set
    uint32_t dwConnOptionsFlagBits;
    uint32_t dwReserved;
    char szUsername[128];
    SSL_VPN_IPADDR_INFO ipAddrInfo;
};
static_assert(sizeof(SSL_VPN_CONNECT_INFO) == 208);
static_assert(offsetof(SSL_VPN_CONNECT_INFO, dwExclusiveRouting) + 8 == 8);
static_assert(offsetof(SSL_VPN_CONNECT_INFO, dwLogLevelPlusOne) + 8 == 12);
static_assert(offsetof(SSL_VPN_CONNECT_INFO, dwConnOptionsFlagBits) + 8 == 16);
static_assert(offsetof(SSL_VPN_CONNECT_INFO, dwReserved) + 8 == 20);
static_assert(offsetof(SSL_VPN_CONNECT_INFO, szUsername) + 8 == 24);
static_assert(offsetof(SSL_VPN_CONNECT_INFO, ipAddrInfo) + 8 == 152);

inline constexpr uint32_t kSslvpnReconnectWithoutLoginFlag = 8;

// The service's status record, in every reply at offset 8. Reserved spans are kept as received.
struct TESSOLINK_API _STATUS {
    uint8_t abReserved0[8];
    uint32_t bConnectionUp;
    uint32_t dwTrafficCounter1;  // wraps at 2^32
    uint32_t dwTrafficCounter2;  // wraps at 2^32
    uint8_t needProxyLogonInfo;
    char szAdapterName[128];
    uint8_t abReserved149[3];
    uint32_t adwTunnelValues[3];
    uint32_t Hcode;
    uint32_t Rcode;
    uint8_t bTunnelFlag;  // 1 means set
    uint8_t abReserved173[128];
    char szMessage[211];
    uint8_t bFlag512;
    uint8_t bFlag513;
    uint8_t bValue514;
    uint8_t bFlag515;
    uint8_t abReserved516[4];
    char szConnectionName[260];  // UTF-8
    uint32_t dwValue780;
    uint32_t dwValue784;
    uint8_t abReserved788[4];
};
static_assert(sizeof(_STATUS) == 792);
static_assert(offsetof(_STATUS, bConnectionUp) == 8);
static_assert(offsetof(_STATUS, dwTrafficCounter1) == 12);
static_assert(offsetof(_STATUS, dwTrafficCounter2) == 16);
static_assert(offsetof(_STATUS, needProxyLogonInfo) == 20);
static_assert(offsetof(_STATUS, szAdapterName) == 21);
static_assert(offsetof(_STATUS, abReserved149) == 149);
static_assert(offsetof(_STATUS, adwTunnelValues) == 152);
static_assert(offsetof(_STATUS, Hcode) == 164);
static_assert(offsetof(_STATUS, Rcode) == 168);
static_assert(offsetof(_STATUS, bTunnelFlag) == 172);
static_assert(offsetof(_STATUS, abReserved173) == 173);
static_assert(offsetof(_STATUS, szMessage) == 301);
static_assert(offsetof(_STATUS, bFlag512) == 512);
static_assert(offsetof(_STATUS, bFlag513) == 513);
static_assert(offsetof(_STATUS, bValue514) == 514);
static_assert(offsetof(_STATUS, bFlag515) == 515);
static_assert(offsetof(_STATUS, abReserved516) == 516);
static_assert(offsetof(_STATUS, szConnectionName) == 520);
static_assert(offsetof(_STATUS, dwValue780) == 780);
static_assert(offsetof(_STATUS, dwValue784) == 784);
static_assert(offsetof(_STATUS, abReserved788) == 788);

// The request message; every byte not written stays 0.
struct SSL_VPN_PIPE_REQUEST {
    uint8_t bytes[kSslvpnRequestSize];
};
static_assert(sizeof(SSL_VPN_PIPE_REQUEST) == 4104);

// The reply message: an 8-byte header the client does not interpret, then the status record.
struct SSL_VPN_PIPE_REPLY {
    uint8_t abHeader[kSslvpnReplyHeaderSize];
    _STATUS status;
};
static_assert(sizeof(SSL_VPN_PIPE_REPLY) == 800);
static_assert(offsetof(SSL_VPN_PIPE_REPLY, status) == 8);
