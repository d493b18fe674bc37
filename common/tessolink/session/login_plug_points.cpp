// The steps of a login that other parts of the engine answer: the host check and the hand-over to the
// tunnel service. Until those parts are in, each answers as a gateway without that step needs: no page is
// recognised (so a login that needs one ends with the conversation's own code for it), and the hand-over
// runs the step the engine was given.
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

int CSslvpnBase::ConnectKesvaSslvpn(const CString& connection, const CString& tunnelArgument, const BYTE* fingerprint,
                                    const CString& user, const CString& text6, const char* tunnelXmlPath,
                                    int gatewayVersion, int text7, DWORD optionBits, int& errorCode,
                                    _STATUS& status) {
    if (!m_handoverStep) {
        SslvpnLog(kSslvpnLogError, "%s() no tunnel hand-over is available", "CSslvpnBase::DoConnect");
        errorCode = -1;
        return 0;
    }
    HandoverArguments arguments{connection, tunnelArgument, {}, user, text6, tunnelXmlPath,
                                gatewayVersion, text7, optionBits};
    std::copy(fingerprint, fingerprint + arguments.fingerprint.size(), arguments.fingerprint.begin());
    return m_handoverStep(arguments, errorCode, status);
}

void CSslvpnBase::SetHandoverStep(HandoverStep step) { m_handoverStep = std::move(step); }
