// Acting as the user of a session: the suite's impersonation helpers.
//
// Sessions and their users come from the identity stand-in's tables (platform/win32/identity.h).
// Impersonation belongs to the calling thread alone; the caller ends it with RevertToSelf on every path.
// As on Windows, where a session's token is handed out only to privileged callers, the process must run
// as the system or an administrator, or be the session's own user; otherwise the call fails with
// ERROR_ACCESS_DENIED and nothing changes. A session without a logged-on user fails with
// ERROR_NO_TOKEN (1008), an unknown one with ERROR_INVALID_PARAMETER.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Nonzero when the calling thread now impersonates the user logged on in `sessionId`.
BOOL ImpersonateUserInSession(DWORD sessionId);
// Impersonates the user of the console session when there is one; nonzero on success.
BOOL TryImpersonateLoggedOnUser();
// A token of the session's user into `token` (close it with CloseHandle); 0 on success, else the
// Windows error code (and `token` set to null).
DWORD GetTokenOfSession(DWORD sessionId, HANDLE* token);
}
