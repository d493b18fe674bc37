// The option and profile store: the SSL-VPN options, the connection profiles and the users' saved
// credentials in the registry (registry_layout.h has every name).
//
// Stateless: every member opens the keys it needs and closes them before it returns. "HKCU" members use
// the process's own user hive; GetProfile lays the copy of the user of a given session over the machine
// profile. Members return 1 for success and 0 for failure; nothing is logged or thrown.
#pragma once

#include <string>
#include <vector>

#include "common/tessolink/config/sslvpn_profile.h"
#include "common/tessolink/runtime/export.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/registry.h"

class TESSOLINK_API COptionOp {
public:
    // Makes sure HKLM Sslvpn and its Tunnels key exist; the call that has to create Tunnels moves the old
    // single profile of the process user into the profile "Connection1".
    COptionOp();
    ~COptionOp();
    COptionOp(const COptionOp&) = default;
    COptionOp& operator=(const COptionOp&);

    int GetServerAddress(CString& out);
    int SetServerAddress(const CString& text);
    int GetServerPort(CString& out);
    int SetServerPort(const CString& text);
    int GetUsernameEx(CString& out);
    int SetUsernameEx(const CString& text);
    int GetPasswordEx(CString& out);
    int SetPasswordEx(const CString& text);  // stored protected
    int GetClientCertEx(CString& out);
    int SetClientCertEx(const CString& text);
    int GetLastProfileName(CString& out);
    int SetLastProfileName(const CString& text);

    // The named proxy's user name and password (HKLM); 0 when its key does not open.
    int GetProxyUsrEx(const CString& proxy, CString& out);
    int GetProxyPswEx(const CString& proxy, CString& out);

    // Automatic reconnect stays off: always 0. The setter records "1" for a non-zero switch.
    int GetKeepConnectionAlive();
    int SetKeepConnectionAlive(int enable);

    // HKLM Sslvpn "InstOpt1" non-zero. The setter changes nothing.
    int GetDisableSavePassword();
    int SetDisableSavePassword(int disable);

    // The machine profiles' names; 1 also for none, 0 when the Tunnels key does not open.
    int GetProfileNameList(std::vector<std::u16string>& names);
    // The machine profile `name` (0 to 31 characters; empty: the Tunnels key itself) with the user name,
    // password and certificate of the user of `sessionId` laid over it.
    int GetProfile(UINT sessionId, CSslvpnProfile& profile, const WCHAR* name, int descriptionOnly);
    // The process user's copy of the profile.
    int SetProfile(const CSslvpnProfile& profile);
    // 0 for a bad name; otherwise 1, whatever the deletes could do.
    int DeleteProfile(const WCHAR* name);
    int DeleteProfilePassword(const WCHAR* name);
    // The machine profile's "vpn_type" is "CloudVPN" in any case.
    int IsCloudVPNConnection(const WCHAR* name);
    void ClearAllProfilePassword();

private:
    int GetValue(CString& out, const WCHAR* name);
    int SetValue(const CString& text, const WCHAR* name, int protect);
    int GetProfileFromDefaultOfOldVersion(CSslvpnProfile& profile);
    void MigrateOldProfile();
};
