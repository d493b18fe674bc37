// The periodic host check's thread control, before the host-check driver exists: the connect driver and
// the status poll call these at their points, and each call is only counted and logged.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/sslvpn_base.h"

void CSslvpnBase::StartHostCheckThread() {
    ++m_nHostCheckThreadStarts;
    SslvpnLog(3, "%s() no periodic host check is run.", "CSslvpnBase::StartHostCheckThread");
}

void CSslvpnBase::StopHostCheckThread() {
    ++m_nHostCheckThreadStops;
    SslvpnLog(3, "%s() no periodic host check runs.", "CSslvpnBase::StopHostCheckThread");
}
