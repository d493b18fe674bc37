// The login step of the connect driver, as a value the engine holds: the login conversation plugs in
// here, and tests script it. It runs on the connect thread with the connect lock held.
#pragma once

#include <functional>

#include "common/tessolink/tunnel/sslvpn_pipe_records.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/secure_string.h"

namespace tessolink::session {

// What the connect driver hands to the login: the gateway as parsed and the effective credentials.
struct LoginRequest {
    const CString& connection;
    const CString& host;
    int port;
    const CString& realm;
    const CString& user;
    const SecureString& userUtf8;
    const CString& password;
    const SecureString& passwordUtf8;
};

// Nonzero when the tunnel service accepted the tunnel; otherwise `error` holds the code and `status` the
// service's record when the tunnel stage failed.
using LoginStep = std::function<int(const LoginRequest& request, int& error, _STATUS& status)>;

// The code of a login that could not run at all.
inline constexpr int kLoginUnavailable = -1111;

}  // namespace tessolink::session
