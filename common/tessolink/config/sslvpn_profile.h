// One connection profile as the option store reads and writes it.
#pragma once

#include "common/tessolink/runtime/export.h"
#include "platform/mfc/cstring.h"

class TESSOLINK_API CSslvpnProfile {
public:
    CSslvpnProfile();
    ~CSslvpnProfile();
    CSslvpnProfile(const CSslvpnProfile&) = default;
    CSslvpnProfile& operator=(const CSslvpnProfile&) = default;

    // Every text empty (their old contents wiped) and the flag 0.
    void Reset();

    CString m_strName;          // the subkey under Sslvpn\Tunnels
    CString m_strDescription;   // "Description"
    CString m_strServer;        // "Server": host, optionally ":" and a port
    CString m_strUsername;      // "DATA1"
    CString m_strPassword;      // "DATA2"
    CString m_strCertificate;   // "DATA3"
    int m_bNoWarnInvalidCert;   // from HKLM Sslvpn "no_warn_invalid_cert"; stored as "ServerCert"
};
