// The option store's options and the first run's migration of the old single profile.
#include "common/tessolink/config/option_op.h"

#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"

namespace layout = tessolink::config::layout;
using tessolink::config::options::ChildPath;
using tessolink::config::options::IsUsableName;
using tessolink::config::options::ReadProtectedValue;
using tessolink::config::options::ScopedKey;
using tessolink::config::options::WipeString;

namespace {

// Serves both proxy getters. `out` is wiped first, so a failing exit leaves it empty. Once the key
// opens the result is 1 even for a missing value, because ReadProtectedValue returns 1 in either
// case.
int GetProxyValue(const CString& proxy, const WCHAR* value, CString& out) {
    WipeString(out);
    // Minimum length 0 lets an empty proxy name through, and ChildPath then gives kProxyKey
    // itself. The huge maximum leaves the real length limit to ChildPath, which answers with an
    // empty path.
    if (!IsUsableName(proxy.GetString(), 0, 1 << 20)) return 0;
    const std::u16string path = ChildPath(layout::kProxyKey, proxy.GetString());
    if (path.empty()) return 0;
    ScopedKey key(RegUtilOpenKey(HKEY_LOCAL_MACHINE, path.c_str()));
    if (!key) return 0;
    return ReadProtectedValue(key.Get(), value, out);
}

}  // namespace

COptionOp::COptionOp() {
    ScopedKey sslvpn;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, layout::kSslvpnKey, sslvpn.Out()) != ERROR_SUCCESS &&
        RegCreateKeyW(HKEY_LOCAL_MACHINE, layout::kSslvpnKey, sslvpn.Out()) != ERROR_SUCCESS)
        return;
    {
        ScopedKey tunnels;
        // An existing Tunnels key means the first run is over, so nothing is migrated. The
        // separate open is needed to tell the cases apart: RegCreateKeyW also succeeds on a key
        // that exists and does not say which happened.
        if (RegOpenKeyW(HKEY_LOCAL_MACHINE, layout::kTunnelsKey, tunnels.Out()) == ERROR_SUCCESS) return;
    }
    {
        ScopedKey tunnels;
        if (RegCreateKeyW(HKEY_LOCAL_MACHINE, layout::kTunnelsKey, tunnels.Out()) != ERROR_SUCCESS) return;
    }
    // Tunnels was only just made: the first run after an upgrade.
    MigrateOldProfile();
}

COptionOp::~COptionOp() = default;

// The class has no data members, so there is nothing to copy.
COptionOp& COptionOp::operator=(const COptionOp&) { return *this; }

void COptionOp::MigrateOldProfile() {
    CSslvpnProfile profile;
    if (GetProfileFromDefaultOfOldVersion(profile) != 1) return;
    profile.m_strName = layout::kMigratedProfileName;
    // The last-used name is set only after every value of the profile was written, so it is not
    // pointed at a partly stored one.
    if (SetProfile(profile) == 1) SetLastProfileName(CString(layout::kMigratedProfileName));
}

// The HKLM open only tests that the key is there; the values themselves come from HKCU through
// GetValue. A server address is the one requirement, while user name, password and certificate may
// stay empty.
int COptionOp::GetProfileFromDefaultOfOldVersion(CSslvpnProfile& profile) {
    profile.Reset();
    ScopedKey sslvpn;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, layout::kSslvpnKey, sslvpn.Out()) != ERROR_SUCCESS) return 0;
    if (GetServerAddress(profile.m_strServer) != 1 || profile.m_strServer.IsEmpty()) return 0;
    CString port;
    GetServerPort(port);
    // Server "vpn.example" with a non-default port "8443" becomes "vpn.example:8443". An empty or
    // default port leaves the address as it is.
    if (!port.IsEmpty() && port.Compare(layout::kDefaultPort) != 0) {
        profile.m_strServer += u':';
        profile.m_strServer += port;
    }
    GetUsernameEx(profile.m_strUsername);
    GetPasswordEx(profile.m_strPassword);
    GetClientCertEx(profile.m_strCertificate);  // the old "DATA5" becomes the profile's "DATA3"
    return 1;
}

// A result of 1 says that the key opened, not that the value exists: a missing value gives 1 and
// an empty `out`. Callers that need the text must test IsEmpty as well, as the migration does for
// the server.
int COptionOp::GetValue(CString& out, const WCHAR* name) {
    WipeString(out);
    ScopedKey key(RegUtilOpenKey(HKEY_CURRENT_USER, layout::kSslvpnKey));
    if (!key) return 0;
    return ReadProtectedValue(key.Get(), name, out);
}

// Only SetPasswordEx passes a non-zero `protect`. The getters need no such switch, since GetValue
// reads plain and protected values through the same ReadProtectedValue.
int COptionOp::SetValue(const CString& text, const WCHAR* name, int protect) {
    ScopedKey key(RegUtilOpenKey(HKEY_CURRENT_USER, layout::kSslvpnKey));
    if (!key) return 0;
    const int written = protect != 0 ? RegSetProtectedString(key.Get(), name, text.GetString())
                                     : RegUtilSetString(key.Get(), name, text.GetString());
    return written != 0 ? 1 : 0;
}

int COptionOp::GetServerAddress(CString& out) { return GetValue(out, layout::kServerAddress); }
int COptionOp::SetServerAddress(const CString& text) { return SetValue(text, layout::kServerAddress, 0); }
int COptionOp::GetServerPort(CString& out) { return GetValue(out, layout::kServerPort); }
int COptionOp::SetServerPort(const CString& text) { return SetValue(text, layout::kServerPort, 0); }
int COptionOp::GetUsernameEx(CString& out) { return GetValue(out, layout::kOldUsername); }
int COptionOp::SetUsernameEx(const CString& text) { return SetValue(text, layout::kOldUsername, 0); }
int COptionOp::GetPasswordEx(CString& out) { return GetValue(out, layout::kOldPassword); }
int COptionOp::SetPasswordEx(const CString& text) { return SetValue(text, layout::kOldPassword, 1); }
int COptionOp::GetClientCertEx(CString& out) { return GetValue(out, layout::kClientCertificate); }
int COptionOp::SetClientCertEx(const CString& text) { return SetValue(text, layout::kClientCertificate, 0); }
int COptionOp::GetLastProfileName(CString& out) { return GetValue(out, layout::kConnectionName); }
int COptionOp::SetLastProfileName(const CString& text) { return SetValue(text, layout::kConnectionName, 0); }

int COptionOp::GetProxyUsrEx(const CString& proxy, CString& out) {
    return GetProxyValue(proxy, layout::kProxyUsername, out);
}
int COptionOp::GetProxyPswEx(const CString& proxy, CString& out) {
    return GetProxyValue(proxy, layout::kProxyPassword, out);
}

int COptionOp::GetKeepConnectionAlive() { return 0; }

int COptionOp::SetKeepConnectionAlive(int enable) {
    if (enable == 0) return 1;
    return SetValue(CString(u"1"), layout::kKeepConnectionAlive, 0);
}

int COptionOp::GetDisableSavePassword() {
    ScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout::kSslvpnKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    // A non-zero DWORD is folded to 1, so a stored 5 gives 1; SetProfile relies on that when it
    // compares the result with 1. A missing value gives 0, and passwords may then be saved.
    return RegUtilQueryDword(key.Get(), layout::kDisableSavePassword, &value) && value != 0 ? 1 : 0;
}

int COptionOp::SetDisableSavePassword(int) { return 1; }
