// The gateway protocol's extra headers of a request, added in their fixed order.
#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/extra_headers.h"
#include "common/tessolink/session/sslvpn_base.h"

bool CSslvpnBase::AddExtraHeaders(HINTERNET request, const WCHAR* path, const std::string& target, int attempt) {
    void* const handle = request;
    if (!Add_QOR_SN_Header(handle)) {
        SslvpnLog(kSslvpnLogError, "%s() Add_QOR_SN_Header() failed.", "GetWebPage");
        return false;
    }
    if (path != nullptr && tessolink::session::NeedsHostnameHeader(path) && !Add_Hostname_Header(handle)) {
        SslvpnLog(kSslvpnLogError, "%s() Add_Hostname_Header() failed.", "GetWebPage");
        SslvpnLog(kSslvpnLogError, "%s(), URL=%s, retry:%d, LastError=%d\n", "GetWebPage", target.c_str(), attempt,
                  static_cast<int>(GetLastError()));
        return false;
    }
    // The request goes without these when they cannot be added.
    Add_tenant_ID_Header(handle);
    Add_Public_IP_Header(handle);
    if (m_dwVPNType == 4) Add_Auth_Token(handle);
    return true;
}
