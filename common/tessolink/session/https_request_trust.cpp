// The request engine's steps of certificate trust. Requests of one engine may run at once (the push
// thread's request can be held up while the connect thread goes on), so every step that reads or writes
// the trust fields runs under m_csTrust. A question to the user is asked with the lock held: another
// request's trust step then waits for the answer rather than deciding on a state about to change.
#include <algorithm>

#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/critical_section.h"

namespace ts = tessolink::session;

BOOL CSslvpnBase::BindRequestCertificate(HINTERNET request, const std::shared_ptr<ts::CertificateCheckMark>& mark) {
    standin::CriticalSectionLock lock(m_csTrust);
    return InstallServerCertCheck(request, mark);
}

ts::SecureFailureOutcome CSslvpnBase::JudgeSecureFailure(HINTERNET request, DWORD secureFlags) {
    standin::CriticalSectionLock lock(m_csTrust);
    return DecideServerCertFailure(request, secureFlags);
}

int CSslvpnBase::AcceptRefusedCertificate(const ts::CertificateCheckMark& mark) {
    standin::CriticalSectionLock lock(m_csTrust);
    return ResolveRefusedServerCert(mark);
}

int CSslvpnBase::CheckFirstRequestCertificate(HINTERNET request, DWORD acceptedFlags) {
    standin::CriticalSectionLock lock(m_csTrust);
    if (m_bFirstRequest == 0) return 1;
    // The errors this call accepted, not what another request left in the shared field.
    m_bCertWarningAccepted = acceptedFlags;
    return CheckFirstRequestServerCert(request);
}

void CSslvpnBase::CopyGatewayFingerprint(BYTE* out, DWORD length) {
    standin::CriticalSectionLock lock(m_csTrust);
    std::copy_n(m_abGatewayFingerprint.begin(), std::min<size_t>(length, m_abGatewayFingerprint.size()), out);
}
