// The gateway's error reports: HTML comments in its pages ("<!--sslvpnerrmsg=...-->",
// "<!--sslvpnerrno=...-->", "<!--sslvpnerrmsgkey=...-->") and the two tables that turn a number or a key
// into English text.
#pragma once

#include <string>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace tessolink::session {

struct SslvpnErrnoMessage {
    int32_t number;
    const char* message;
};

struct SslvpnErrMsgKeyMessage {
    const char* key;
    const char* message;
};

// Ended by a row with number 0.
extern const SslvpnErrnoMessage SslvpnErrnoMessageTable[];
// Ended by a row with a null key.
extern const SslvpnErrMsgKeyMessage SslvpnErrMsgKeyTable[];

inline constexpr const char* kGatewayErrorFallback = "Unable to establish the VPN connection.";
// The longest gateway message kept, in wide characters.
inline constexpr int kGatewayErrorMaxLength = 1023;

// "" for 0 or a number not in the table.
const char* GetSslvpnErrnoMessage(int number);
// "" for null or a key not in the table (keys compared exactly).
const char* GetSslvpnErrMsgKeyMessage(const char* key);

// Clears `message` and the number (when given), then reads the first of the three comment forms that the
// page carries: the message comment (its text as it is, possibly empty), else an error number other than
// 0 (its table text, or the fallback), else a message key (its table text, or the fallback followed by
// " (" key ")"). 1 when one was found, 0 otherwise.
int ParseGatewayErrorComment(const std::string& page, std::string& message, DWORD* errorNumber);

// The wide text kept for the user: the UTF-8 message, at most kGatewayErrorMaxLength characters, never
// ending in half a surrogate pair.
CString GatewayErrorTextOfUtf8(const std::string& message);

}  // namespace tessolink::session
