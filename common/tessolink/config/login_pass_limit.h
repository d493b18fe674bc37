// How many POSTs one login may send before the client gives up on a gateway that never ends the
// conversation (a token page answered "again" for ever, host-check pages without end). Real logins take a
// handful; the limit only stops a loop that no user action would end.
//
// HKLM "Software\Talmora\KesvaClient\Sslvpn", REG_DWORD "LoginPassLimit". Missing, 0 or unreadable: 32;
// at most 1000.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::config {

inline constexpr DWORD kDefaultLoginPassLimit = 32;
inline constexpr DWORD kMaximumLoginPassLimit = 1000;

// Read on every call.
DWORD LoginPassLimit();

}  // namespace tessolink::config
