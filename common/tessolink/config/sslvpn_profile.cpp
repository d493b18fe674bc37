/*
 * Fills and clears one connection profile; construction goes through Reset, so a new profile
 * equals a cleared one.
 */
#include "common/tessolink/config/sslvpn_profile.h"

CSslvpnProfile::CSslvpnProfile() : m_bNoWarnInvalidCert(0) { Reset(); }

CSslvpnProfile::~CSslvpnProfile() = default;

void CSslvpnProfile::Reset() {
    m_strName.Empty();
    m_strDescription.Empty();
    m_strServer.Empty();
    m_strUsername.Empty();
    m_strPassword.Empty();
    m_strCertificate.Empty();
    m_bNoWarnInvalidCert = 0;
}
