// Starting a program in a user's session: CreateProcessInSession.
//
// Nothing is started here: the launch is recorded (msgpipe_control.h) and a simulated process of the
// session's user is entered in the identity stand-in's tables, so the caller gets a real process handle to
// close. Fails like Windows would for a session that does not exist or has nobody logged on.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// 0 on success (`process`, when given, receives a handle to close); negative on failure with the last
// error: -1 a bad argument or unknown session (ERROR_INVALID_PARAMETER), -2 nobody logged on in the
// session (ERROR_NO_TOKEN), -3 the process could not be entered, or the result a test set.
int CreateProcessInSession(DWORD sessionId, const WCHAR* commandLine, HANDLE* process);
}
