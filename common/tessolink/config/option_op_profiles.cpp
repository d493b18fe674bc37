// The option store's profiles: the machine profiles in HKLM, each user's copy in HKCU laid over them.
#include <string>

#include "common/tessolink/config/option_op.h"
#include "common/tessolink/config/option_op_password.h"
#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/suite/utilsdll/impersonation.h"

namespace layout = tessolink::config::layout;
using tessolink::config::options::ChildPath;
using tessolink::config::options::IsUsableName;
using tessolink::config::options::ReadProtected;
using tessolink::config::options::ReadProtectedValue;
using tessolink::config::options::ScopedKey;
using tessolink::config::options::ThreadIdentityRestorer;

namespace {

// Applies where a profile is looked up or deleted. SetProfile and IsCloudVPNConnection pass 1 <<
// 20 instead and leave the length to ChildPath.
constexpr int kMaxName = layout::kMaxProfileNameLength;

// The user's "DATA1" or "DATA3" replaces the machine's text when the user has one.
void OverlayWhenPresent(HKEY userProfile, const WCHAR* value, CString& field) {
    SecureWString text;
    if (ReadProtected(userProfile, value, text)) field = text.c_str();
}

// The HKLM DWORD "no_warn_invalid_cert" when it reads as four bytes, else 0.
int NoWarnInvalidCert() {
    ScopedKey sslvpn;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, layout::kSslvpnKey, sslvpn.Out()) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type is not asked for, so data of exactly four bytes is accepted whatever its registry
    // type. `size` goes in as the capacity and comes back as the bytes stored; a 2-byte value is
    // therefore refused.
    if (RegQueryValueExW(sslvpn.Get(), layout::kNoWarnInvalidCert, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS || size != sizeof value)
        return 0;
    return static_cast<int>(value);
}

// Lays the session user's copy over the profile, reading as that user.
void OverlaySessionUser(UINT sessionId, const WCHAR* name, CSslvpnProfile& profile) {
    // Declared first so that it is destroyed last: the keys opened below are closed while the
    // thread still acts as the session's user, and then the earlier identity returns.
    ThreadIdentityRestorer restorer;
    if (!ImpersonateUserInSession(sessionId)) return;
    ScopedKey hive;
    if (RegOpenCurrentUser(KEY_READ, hive.Out()) != ERROR_SUCCESS) return;
    ScopedKey userProfile(RegUtilOpenKey(hive.Get(), ChildPath(layout::kTunnelsKey, name).c_str()));
    // Without a copy of their own the user gets the machine's values unchanged, including the
    // machine's password.
    if (!userProfile) return;
    OverlayWhenPresent(userProfile.Get(), layout::kUsername, profile.m_strUsername);
    // The user's copy decides the password, also when it holds none.
    const SecureWString password =
        tessolink::config::ReadUserTunnelPassword(name, tessolink::config::PasswordOwner::ThreadUser);
    profile.m_strPassword = password.c_str();
    OverlayWhenPresent(userProfile.Get(), layout::kCertificate, profile.m_strCertificate);
}

}  // namespace

int COptionOp::GetProfileNameList(std::vector<std::u16string>& names) {
    names.clear();
    ScopedKey tunnels;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, layout::kTunnelsKey, tunnels.Out()) != ERROR_SUCCESS) return 0;
    int result = 0;
    for (DWORD index = 0;; ++index) {
        WCHAR name[layout::kProfileNameListBuffer] = {};
        // RegEnumKeyExW overwrites `length` with the length of the name found, so it has to be set
        // to the full buffer size again in each round.
        DWORD length = layout::kProfileNameListBuffer;
        const LSTATUS status = RegEnumKeyExW(tunnels.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            // The end at index 0 means an empty but readable list, which is a success. Another
            // error at index 0 leaves the result at 0, while an error after, say, three names
            // returns 1 with those three.
            if (index == 0) result = 1;
            break;
        }
        if (status != ERROR_SUCCESS) break;  // a longer name ends the list here
        names.emplace_back(name);
        result = 1;
    }
    return result;
}

// On failure the profile is still changed: it has been reset, and it carries the name if the name
// was usable. Missing machine values are no failure and simply come out empty.
int COptionOp::GetProfile(UINT sessionId, CSslvpnProfile& profile, const WCHAR* name, int descriptionOnly) {
    profile.Reset();
    if (!IsUsableName(name, 0, kMaxName)) return 0;
    profile.m_strName = name;
    ScopedKey machine;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, ChildPath(layout::kTunnelsKey, name).c_str(), machine.Out()) != ERROR_SUCCESS)
        return 0;
    ReadProtectedValue(machine.Get(), layout::kDescription, profile.m_strDescription);
    // Stops before credentials are read or a user is impersonated; the remaining fields keep what
    // Reset gave them.
    if (descriptionOnly != 0) return 1;
    ReadProtectedValue(machine.Get(), layout::kServer, profile.m_strServer);
    ReadProtectedValue(machine.Get(), layout::kUsername, profile.m_strUsername);
    ReadProtectedValue(machine.Get(), layout::kPassword, profile.m_strPassword);
    ReadProtectedValue(machine.Get(), layout::kCertificate, profile.m_strCertificate);
    profile.m_bNoWarnInvalidCert = NoWarnInvalidCert();
    // Has to come after the machine's values, which it replaces. It reports nothing, so a session
    // whose user cannot be impersonated still yields the machine profile and a result of 1.
    OverlaySessionUser(sessionId, name, profile);
    return 1;
}

int COptionOp::SetProfile(const CSslvpnProfile& profile) {
    if (!IsUsableName(profile.m_strName.GetString(), 1, 1 << 20)) return 0;
    const std::u16string path = ChildPath(layout::kTunnelsKey, profile.m_strName.GetString());
    if (path.empty()) return 0;
    ScopedKey key(RegUtilCreateKey(HKEY_CURRENT_USER, path.c_str()));
    if (!key) return 0;
    // When saving is disabled an empty password is written rather than none, so one saved earlier
    // is overwritten.
    const WCHAR* password = GetDisableSavePassword() == 1 ? u"" : profile.m_strPassword.GetString();
    bool written = RegUtilSetString(key.Get(), layout::kDescription, profile.m_strDescription.GetString()) != 0;
    // `&=` evaluates its right side even after a failure, unlike `&&`, so one value that cannot be
    // written does not keep the later ones from being stored. The result is 1 only when all six
    // writes succeeded.
    written &= RegUtilSetString(key.Get(), layout::kServer, profile.m_strServer.GetString()) != 0;
    written &= RegSetProtectedString(key.Get(), layout::kUsername, profile.m_strUsername.GetString()) != 0;
    written &= RegSetProtectedString(key.Get(), layout::kPassword, password) != 0;
    written &= RegSetProtectedString(key.Get(), layout::kCertificate, profile.m_strCertificate.GetString()) != 0;
    // The stored text is the reverse of the field: a set m_bNoWarnInvalidCert is written as "0", a
    // clear one as "1". GetProfile does not read it back but takes the flag from the HKLM DWORD.
    written &= RegUtilSetString(key.Get(), layout::kServerCert, profile.m_bNoWarnInvalidCert != 0 ? u"0" : u"1") != 0;
    return written ? 1 : 0;
}

int COptionOp::DeleteProfile(const WCHAR* name) {
    // The minimum of 1 is vital here: for an empty name ChildPath returns the Tunnels key itself,
    // and SHDeleteKeyW would remove it with every profile below.
    if (!IsUsableName(name, 1, kMaxName)) return 0;
    const std::u16string path = ChildPath(layout::kTunnelsKey, name);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    SHDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    // The password's older home goes with the profile, so it cannot come back into a new one.
    DpapiPerUserDelete(tessolink::config::options::LegacyPasswordEntry(name).c_str());
    return 1;
}

int COptionOp::DeleteProfilePassword(const WCHAR* name) {
    if (!IsUsableName(name, 1, kMaxName)) return 0;
    const std::u16string path = ChildPath(layout::kTunnelsKey, name);
    SHDeleteValueW(HKEY_LOCAL_MACHINE, path.c_str(), layout::kPassword);
    SHDeleteValueW(HKEY_CURRENT_USER, path.c_str(), layout::kPassword);
    // The HKCU delete above reaches the process's user only. This call acts as the logged-on user,
    // who may be someone else, and also removes the older store entry.
    if (UseDpapiPerUserStore() == 1) DeleteUserTunnelPassword(name);
    return 1;
}

int COptionOp::IsCloudVPNConnection(const WCHAR* name) {
    if (!IsUsableName(name, 0, 1 << 20)) return 0;
    const std::u16string path = ChildPath(layout::kTunnelsKey, name);
    if (path.empty()) return 0;
    ScopedKey key;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, path.c_str(), key.Out()) != ERROR_SUCCESS) return 0;
    CString type;
    ReadProtectedValue(key.Get(), layout::kVpnType, type);
    // A missing type reads as an empty string, which does not match, so such a profile counts as
    // an ordinary one.
    return type.CompareNoCase(layout::kCloudVpnType) == 0 ? 1 : 0;
}

// Removes the old password kept directly under Sslvpn, then the password of each profile listed in
// HKLM. The listing's result is not needed: after a failure the vector is empty or holds the names
// found so far.
void COptionOp::ClearAllProfilePassword() {
    SHDeleteValueW(HKEY_LOCAL_MACHINE, layout::kSslvpnKey, layout::kOldMachinePassword);
    std::vector<std::u16string> names;
    GetProfileNameList(names);
    for (const std::u16string& name : names) DeleteProfilePassword(name.c_str());
}
