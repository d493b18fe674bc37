// The VPN state event: the connection's tunnel, user and gateway, sent to the suite logger as one event
// when the connect driver reports a state.
#pragma once

#include "platform/win32/types.h"

// The event id the connect driver sends.
inline constexpr DWORD kVpnStateEventId = 96603;

// Keeps the three texts for the next event, each cut to its first 127 characters (never inside a
// surrogate pair). Null keeps an empty text.
void SetVpnStateLogInfo(const char16_t* tunnel, const char16_t* user, const char16_t* gateway);

// Sends "vpnstate" (state), "vpntunnel", "vpnuser" and "remotegw" with `eventId` when an earlier log call
// has already loaded the suite logger (this call never loads it) and the level passes its filter.
void LogVpnStateEvent(int level, int state, int ignored, DWORD eventId);

// The texts as kept (for tests).
const char16_t* VpnStateTunnel();
const char16_t* VpnStateUser();
const char16_t* VpnStateGateway();
