// How long the library waits for a user's answer: a tray message box, a session message, a prompt of the
// GUI process. A user who is away, or a tray that never answers, must not hold the connect thread (and
// with it every connect, disconnect and reconnect) for good; when the time is up the answer counts as
// the negative one.
//
// HKLM "Software\Talmora\KesvaClient\Sslvpn", REG_DWORD "UserAnswerTimeout", in seconds. Missing, 0 or
// unreadable: 300 seconds; at most one day. Every such wait keeps to the stand-in clock.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::config {

inline constexpr DWORD kDefaultUserAnswerSeconds = 300;
inline constexpr DWORD kMaximumUserAnswerSeconds = 86400;

// The wait in milliseconds, read on every call.
DWORD UserAnswerWaitMs();

}  // namespace tessolink::config
