// The suite's tunnel status record and the traffic record, filled from the tunnel service's `_STATUS`.
// `TunnelStatusRecord` has the layout of the suite utility library's `vpn_get_tunnel_status` record, so
// components can hand one to the other. Every field not named here stays zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/tessolink/runtime/export.h"
#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/win32/types.h"

inline constexpr size_t kTunnelStatusNameChars = 256;
// The name takes at most this many UTF-16 units before its terminator.
inline constexpr size_t kTunnelStatusNameMaxUnits = 254;
inline constexpr uint32_t kTunnelStateUp = 2;

struct TESSOLINK_API TunnelStatusRecord {
    WCHAR szName[kTunnelStatusNameChars];  // the connection name, UTF-16, NUL-terminated
    uint32_t dwState;                      // 2 while the tunnel is up, else 0
    uint8_t abReserved516[8];
    uint32_t dwValue514;    // `_STATUS` byte 514, widened
    uint32_t dwFlags;       // 1: `_STATUS` byte 515 nonzero, 2: byte 512, 4: byte 513
    uint32_t dwReserved532;
    uint32_t adwTunnelValues[3];  // `_STATUS` 152, 156, 160
    uint32_t dwReserved548;
    uint32_t bTunnelFlag;  // 1 when `_STATUS` byte 172 is exactly 1
};
static_assert(sizeof(TunnelStatusRecord) == 556);
static_assert(offsetof(TunnelStatusRecord, dwState) == 512);
static_assert(offsetof(TunnelStatusRecord, abReserved516) == 516);
static_assert(offsetof(TunnelStatusRecord, dwValue514) == 524);
static_assert(offsetof(TunnelStatusRecord, dwFlags) == 528);
static_assert(offsetof(TunnelStatusRecord, dwReserved532) == 532);
static_assert(offsetof(TunnelStatusRecord, adwTunnelValues) == 536);
static_assert(offsetof(TunnelStatusRecord, dwReserved548) == 548);
static_assert(offsetof(TunnelStatusRecord, bTunnelFlag) == 552);

inline constexpr uint32_t kTunnelFlag515 = 1;
inline constexpr uint32_t kTunnelFlag512 = 2;
inline constexpr uint32_t kTunnelFlag513 = 4;

// What `QueryTunnelStatusEx` writes into its 2616-byte traffic buffer. The counters are the service's
// 32-bit ones, widened.
struct TunnelTrafficRecord {
    uint8_t abReserved0[536];
    uint32_t dwValue784;
    uint8_t abReserved540[4];
    uint64_t qwSecondCounter;  // `_STATUS` 16
    uint32_t dwValue780;
    uint8_t abReserved556[4];
    uint64_t qwFirstCounter;  // `_STATUS` 12
    uint8_t abReserved568[2048];
};
static_assert(sizeof(TunnelTrafficRecord) == 2616);
static_assert(offsetof(TunnelTrafficRecord, dwValue784) == 536);
static_assert(offsetof(TunnelTrafficRecord, qwSecondCounter) == 544);
static_assert(offsetof(TunnelTrafficRecord, dwValue780) == 552);
static_assert(offsetof(TunnelTrafficRecord, qwFirstCounter) == 560);

namespace tessolink::tunnel {

// The connection name at `_STATUS` 520, read no further than its 260-byte field, as UTF-16.
std::u16string StatusConnectionNameWide(const _STATUS& status);

// Copies `text` into `out` of `capacity` units with a terminator, cut so that no surrogate pair is split.
void CopyCutAtCodePoint(const std::u16string& text, WCHAR* out, size_t capacity);

// Fills the fields of a record that has been zeroed; the state follows `bConnectionUp`.
void FillTunnelStatusRecord(const _STATUS& status, TunnelStatusRecord& record);
// Zeroes the record, then fills its four fields.
void FillTunnelTrafficRecord(const _STATUS& status, TunnelTrafficRecord& record);

}  // namespace tessolink::tunnel
