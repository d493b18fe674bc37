// The steps of a login that other parts of the engine answer: the host check. Until that part is in, it
// answers as a gateway without that step needs.
#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/session/login_conversation.h"
#include "common/tessolink/session/sslvpn_base.h"

using namespace tessolink::session;

int CSslvpnBase::DoPkiUserHostCheck(const CString&, std::string&) { return 0; }

int CSslvpnBase::DoLogonHostCheck(const CString&, CString&, CString&) {
    SslvpnLog(kSslvpnLogError, "%s() the gateway asks for a host check, which this client cannot run",
              "CSslvpnBase::DoConnect");
    return 0;
}

void CSslvpnBase::AppendHostCheckQuery(CString&, const CString&, const CString&) {}
