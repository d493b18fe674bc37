// The connection's client certificate, found once from the host's selector and kept by the engine.
#include "common/tessolink/session/sslvpn_base.h"
#include "platform/suite/utilsdll/certificates.h"

PCCERT_CONTEXT CSslvpnBase::GetCertContextPtr() {
    if (m_pClientCert != nullptr) return m_pClientCert;
    if (m_strCert.IsEmpty()) return nullptr;
    m_pClientCert = Certificates_GetCertificateFromJSON(m_strCert.GetString(), 0);
    return m_pClientCert;
}
