// Fixtures of the option-store tests: machine profiles as an administrator provisions them, users with
// sessions and their own copies, the per-user store's entries, and raw looks at what was stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/tessolink/config/dpapi_store.h"
#include "common/tessolink/config/option_op.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/security.h"
#include "platform/win32/token.h"
#include "tests/config_regutil/regutil_test_support.h"

namespace options_fixture {

namespace layout = tessolink::config::layout;
using standin::identity::Role;
namespace control = standin::identity::control;

inline constexpr const char* kSelfSid = "S-1-5-21-1000-1000-1000-1001";
inline constexpr const char* kAdminSid = "S-1-5-21-1000-1000-1000-500";
inline constexpr const char* kAliceSid = "S-1-5-21-1000-1000-1000-1002";
inline constexpr const char* kBobSid = "S-1-5-21-1000-1000-1000-1003";

using regutil_test::ActAs;
using regutil_test::Key;

inline std::u16string ProfilePath(const std::u16string& name) { return std::u16string(layout::kTunnelsKey) + u"\\" + name; }

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// Writes the values under `root`\`path`: texts starting "lm:" in the machine's protected form, "cu:" in the
// user's, the others plain.
inline void WriteValues(HKEY root, const std::u16string& path, const Values& values) {
    Key key(RegUtilCreateKey(root, path.c_str()));
    ASSERT_TRUE(key) << "cannot create the key";
    for (const auto& [name, text] : values) {
        int written = 0;
        if (text.rfind(u"lm:", 0) == 0) written = RegSetProtectedStringMachine(key.Get(), name.c_str(), text.c_str() + 3);
        else if (text.rfind(u"cu:", 0) == 0) written = RegSetProtectedString(key.Get(), name.c_str(), text.c_str() + 3);
        else written = RegUtilSetString(key.Get(), name.c_str(), text.c_str());
        ASSERT_EQ(written, 1);
    }
}

// A machine profile, written as an administrator.
inline void ProvisionMachineProfile(const std::u16string& name, const Values& values) {
    ActAs admin(kAdminSid, Role::Administrator);
    WriteValues(HKEY_LOCAL_MACHINE, ProfilePath(name), values);
}

inline void SetMachineDword(const char16_t* path, const char16_t* name, DWORD value) {
    ActAs admin(kAdminSid, Role::Administrator);
    Key key(RegUtilCreateKey(HKEY_LOCAL_MACHINE, path));
    ASSERT_EQ(RegUtilSetDword(key.Get(), name, value), 1);
}

// The copy of the user the thread acts as (through RegOpenCurrentUser).
inline void WriteUserCopy(const std::u16string& name, const Values& values) {
    HKEY hive = nullptr;
    ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &hive), ERROR_SUCCESS);
    Key owned(hive);
    WriteValues(hive, ProfilePath(name), values);
}

// A value of `root`\`path` through the protected reader; "(missing)" when it does not read.
inline std::u16string Read(HKEY root, const std::u16string& path, const char16_t* name) {
    Key key(RegUtilOpenKey(root, path.c_str()));
    if (!key) return u"(no key)";
    WCHAR* text = nullptr;
    if (!RegQueryProtectedString(key.Get(), name, &text, nullptr)) return u"(missing)";
    std::u16string value(text);
    std::free(text);
    return value;
}

// The stored text as it is, without decoding.
inline std::u16string Raw(HKEY root, const std::u16string& path, const char16_t* name) {
    Key key(RegUtilOpenKey(root, path.c_str()));
    WCHAR* text = nullptr;
    DWORD length = 0;
    if (!key || !RegUtilQueryString(key.Get(), name, &text, &length)) return u"(missing)";
    std::u16string value(text);
    RegUtilFree(text);
    return value;
}

inline std::u16string UserRead(const std::u16string& path, const char16_t* name) {
    HKEY hive = nullptr;
    if (RegOpenCurrentUser(KEY_READ, &hive) != ERROR_SUCCESS) return u"(no hive)";
    Key owned(hive);
    return Read(hive, path, name);
}

// A legacy store entry "[SV]:<profile>:[c]" holding `password` as UTF-16 with its terminator.
inline int PutStoreEntry(const std::u16string& profile, const std::u16string& password) {
    const std::u16string entry = u"[SV]:" + profile + u":[c]";
    return KcDpapiPerUserSet(entry.c_str(), reinterpret_cast<const BYTE*>(password.c_str()),
                             static_cast<DWORD>((password.size() + 1) * sizeof(char16_t)));
}

inline bool HasStoreEntry(const std::u16string& profile) {
    const std::u16string entry = u"[SV]:" + profile + u":[c]";
    BYTE* data = nullptr;
    DWORD size = 0;
    const int rc = KcDpapiPerUserGet(entry.c_str(), &data, &size);
    KcDpapiPerUserFree(data);
    return rc == 0;
}

// Replaces the key's access list (SDDL) as an administrator.
inline void LockKey(HKEY root, const char16_t* path, const char16_t* sddl) {
    ActAs admin(kAdminSid, Role::Administrator);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, 1, &descriptor, nullptr));
    Key key(RegUtilOpenSecuredKey(root, path, descriptor));
    LocalFree(descriptor);
    ASSERT_TRUE(key);
}

// Lets the process user write below the machine's client key, as an installer would for a managed user.
inline void GrantMachineWrite() {
    {
        ActAs admin(kAdminSid, Role::Administrator);
        Key client(RegUtilCreateKey(HKEY_LOCAL_MACHINE, layout::kClientKey));
        ASSERT_TRUE(client);
    }
    LockKey(HKEY_LOCAL_MACHINE, layout::kClientKey, u"D:(A;OICI;GA;;;S-1-5-21-1000-1000-1000-1001)");
}

inline std::u16string Text(const CString& text) { return std::u16string(text.GetString()); }

}  // namespace options_fixture
