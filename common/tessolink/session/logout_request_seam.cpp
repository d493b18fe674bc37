// The logout request of the disconnect, before the HTTPS request engine is in the engine: reported as not
// made, so the WinHTTP handles stay for the next login, as after a failed logout.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"

int CSslvpnBase::SendLogoutRequest() {
    SslvpnLog(3, "%s() no request engine: the logout is not sent.", "CSslvpnBase::SendLogoutRequest");
    return 0;
}
