// The gateway logout of the disconnect. Its reply is not read: only whether one came decides if the
// WinHTTP handles may go now or are left for the next login to close.
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/session/memory_wipe.h"
#include "common/tessolink/session/sslvpn_base.h"

int CSslvpnBase::SendLogoutRequest() {
    // No connection handle: no session to end, and no request could go.
    if (m_hConnect == nullptr) return 0;
    std::string page;
    std::string cookie;
    std::string contentType;
    const int answered = GetWebPageEx(m_hConnect, u"GET", u"/remote/logout", GetHttpRequestFlag(), nullptr, 0, page,
                                      cookie, contentType, 0, nullptr, 0, nullptr);
    WipeStdString(page);
    WipeStdString(cookie);
    return answered;
}
