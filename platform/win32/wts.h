// WTSSendMessageW: a message box shown in a user session other than the caller's, for a service-like
// host that has no screen of its own.
//
// There are no user sessions with screens here: the message is handed to the session messenger that the
// host or a test installs, which answers with the button pressed, or with IDTIMEOUT when the time-out
// passed first. With no messenger installed every message fails with ERROR_NOT_SUPPORTED, as a call to a
// session that cannot show it does.
// Reproduced: lengths of the title and the message in bytes (odd lengths and null texts fail with
// ERROR_INVALID_PARAMETER); the time-out in seconds, 0 for none; without `wait` the answer is IDASYNC at
// once and the messenger's answer is dropped. Left out: servers other than WTS_CURRENT_SERVER_HANDLE
// (ERROR_INVALID_HANDLE).
#pragma once

#include <memory>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))

// Message-box styles and answers; guarded, as the message-box stand-in shares them.
#ifndef MB_OK
#define MB_OK 0x00000000u
#endif
#ifndef MB_YESNO
#define MB_YESNO 0x00000004u
#endif
#ifndef MB_ICONWARNING
#define MB_ICONWARNING 0x00000030u
#endif
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif
#ifndef IDTIMEOUT
#define IDTIMEOUT 32000
#endif
#ifndef IDASYNC
#define IDASYNC 32001
#endif

extern "C" BOOL WTSSendMessageW(HANDLE server, DWORD sessionId, LPWSTR title, DWORD titleLength, LPWSTR message,
                                DWORD messageLength, DWORD style, DWORD timeoutSeconds, DWORD* response, BOOL wait);

namespace standin {

struct SessionMessage {
    DWORD sessionId = 0;
    std::u16string title;
    std::u16string text;
    DWORD style = 0;
    DWORD timeoutSeconds = 0;
};

class SessionMessenger {
public:
    virtual ~SessionMessenger() = default;
    // True with the answer (a button id or IDTIMEOUT); false when the session cannot be reached, with the
    // error for GetLastError.
    virtual bool Deliver(const SessionMessage& message, DWORD* response, DWORD* error) = 0;
};

// Null: no messenger, every message fails.
void SetSessionMessenger(std::shared_ptr<SessionMessenger> messenger);

}  // namespace standin
