// The two calls of the status poll and the disconnect whose members are not in the engine yet: the
// logout request (the HTTPS request engine) and the reconnect (the connect driver's OnConnect). Until
// those land, the logout is reported as not made (so the WinHTTP handles stay for the next login, as
// after a failed logout), and a reconnect is counted as an attempt that failed.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"

int CSslvpnBase::SendLogoutRequest() {
    SslvpnLog(3, "%s() no request engine: the logout is not sent.", "CSslvpnBase::SendLogoutRequest");
    return 0;
}

int CSslvpnBase::ReconnectThroughOnConnect(const CString&) {
    ++m_nReconnectTries;
    SslvpnLog(3, "%s() no connect driver: the reconnect fails.", "CSslvpnBase::ReconnectThroughOnConnect");
    return 0;
}
