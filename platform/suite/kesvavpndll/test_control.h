// Test control of the VPN library stand-in: what the table holds, and the calls of this process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace standin::kesvavpndll {

// The status stored for `session` by any process of the root, or nothing.
std::optional<DWORD> CurrentStatusCode(DWORD session);

// One call of this process, oldest first, in a window of the most recent ones.
struct Call {
    std::string function;  // "VpnConn_Lock", "VpnConn_Unlock", "VpnConnInfo_SetCurrentSSLVPNStatusCode"
    DWORD session = 0;     // the two values of a status change
    DWORD code = 0;
    bool locked = false;   // the calling thread held the connection lock
};
std::vector<Call> Calls();
void ClearCalls();

}  // namespace standin::kesvavpndll
