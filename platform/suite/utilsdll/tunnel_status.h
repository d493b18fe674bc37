// The suite's tunnel table: vpn_get_tunnel_status on the 556-byte tunnel status record.
//
// The record names the tunnel at offset 0 (UTF-16, NUL-terminated, up to 256 units) and receives its state
// as a little-endian 32-bit integer at offset 512 (2 up, 0 down); the other bytes are left as they are.
// The states come from the table that tests and doubles set (msgpipe_control.h), shared through the root;
// a tunnel nobody set is down.
#pragma once

#include "platform/win32/types.h"

inline constexpr size_t kTunnelStatusRecordSize = 556;
inline constexpr size_t kTunnelStatusNameUnits = 256;
inline constexpr size_t kTunnelStatusStateOffset = 512;

extern "C" {
// 0 when the state was written, -1 for a null record.
int vpn_get_tunnel_status(void* record);
}
