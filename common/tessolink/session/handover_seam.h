// The hand-over of a logged-in session to the tunnel service, as a value the engine holds: the login
// conversation ends by calling it, and tests script it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace tessolink::session {

struct HandoverArguments {
    CString connection;
    CString tunnelArgument;  // "<host>:<port>?<tunnel cookie>"
    std::array<BYTE, 20> fingerprint;
    CString user;
    CString text6;
    std::string tunnelXmlPath;  // "" when the tunnel XML was not obtained
    int gatewayVersion;
    int text7;
    DWORD optionBits;
};

// Nonzero when the tunnel service accepted the connect; otherwise `error` holds its code.
using HandoverStep = std::function<int(const HandoverArguments& arguments, int& error, _STATUS& status)>;

}  // namespace tessolink::session
