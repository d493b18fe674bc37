// The suite's user-facing notices: alerts, tray notifications and the thread-locale call.
//
// There is no suite console or tray here: each call is recorded, in order, for the tests
// (test_control.h), in a window of the most recent ones (recent_records.h). Left out: showing anything.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Raises a suite alert of `kind` (16: a VPN connection failure) with `text`; returns 0, -1 for a null text.
int log_Alert(int kind, const WCHAR* text, int flags);
// Shows `text` as a tray balloon; returns 0, -1 for a null text.
int ShowTrayIconNotification(const WCHAR* text, int flags);
// Sets the calling thread's locale to the suite's UI language. Linux threads share the process locale,
// so nothing changes; the call is counted.
void setThreadLocale();
}
