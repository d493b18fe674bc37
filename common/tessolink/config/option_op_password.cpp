/*
 * Reads, writes and deletes a saved tunnel password in the registry hive of the user the thread
 * acts as. The public calls check the name and build the path, let a ThreadIdentityRestorer note
 * the current identity, switch user where needed and only then open the hive. That order matters:
 * RegOpenCurrentUser follows the thread's impersonation, whereas HKEY_CURRENT_USER is bound to the
 * process. Reads look into the older per-user store first and fall back to "DATA2".
 */
#include "common/tessolink/config/option_op_password.h"

#include <string>

#include "common/tessolink/config/dpapi_store.h"
#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "platform/crt/wipe_memory.h"
#include "platform/suite/utilsdll/impersonation.h"
#include "platform/suite/utilsdll/sid_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"
#include "platform/win32/token.h"

namespace tessolink::config {
namespace {

using options::ChildPath;
using options::LegacyPasswordEntry;
using options::ScopedKey;
using options::ThreadIdentityRestorer;
namespace layout = tessolink::config::layout;

// The text SID of the user the calling thread acts as; "" when it cannot be read.
std::u16string ThreadUserSid() {
    HANDLE token = nullptr;
    // The process token is the fallback for a thread that does not impersonate. TRUE makes the
    // access check use the process's identity, so the impersonated user's own rights do not decide
    // whether the token opens.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    alignas(8) BYTE buffer[1024];
    DWORD needed = 0;
    std::u16string sid;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed)) {
        WCHAR text[256] = {};
        DWORD size = 256;
        if (get_textual_sidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, text, &size)) sid = text;
    }
    CloseHandle(token);
    return sid;
}

// The per-user store acts as the interactive user; true when that is the thread's own user.
bool StoreUserIsThreadUser() {
    const std::u16string threadUser = ThreadUserSid();
    // Starting from the thread's SID makes a failed impersonation count as a match. The thread's
    // SID has to be read before the call below, which changes who the thread acts as.
    std::u16string storeUser = threadUser;
    if (KcDpapiImpersonateLoggedOnUser()) {
        storeUser = ThreadUserSid();
        KcDpapiImpersonateRevertToSelf();
    }
    // Two failed SID look-ups would compare equal as empty strings, so an unreadable thread user
    // is refused explicitly.
    return !threadUser.empty() && storeUser == threadUser;
}

// The store entry's text; false when there is none.
bool TakeStoreEntry(const std::u16string& entry, SecureWString& text) {
    // Only copies the entry; removing it is up to the caller. The size is in bytes: 12 bytes are 6
    // characters, the last is overwritten with the terminator, and at most 5 remain. An odd last
    // byte is dropped by the division.
    BYTE* data = nullptr;
    DWORD size = 0;
    bool taken = false;
    if (DpapiPerUserGet(entry.c_str(), &data, &size) == 0 && data != nullptr && size >= 2) {
        const size_t chars = size / 2;
        SecureWString stored(reinterpret_cast<const char16_t*>(data), chars);
        stored[chars - 1] = 0;  // the last character is the terminator
        text = stored.c_str();
        taken = true;
    }
    // The buffer holds the password in clear, so it is overwritten before it is given back.
    if (data != nullptr) standin::WipeMemory(data, size);
    DpapiPerUserFree(data);
    return taken;
}

// The thread user's "DATA2" of the profile, written protected; true when written.
bool WriteUserPassword(const std::u16string& path, const WCHAR* password) {
    ScopedKey hive;
    if (RegOpenCurrentUser(KEY_WRITE, hive.Out()) != ERROR_SUCCESS) return false;
    ScopedKey profile(RegUtilCreateKey(hive.Get(), path.c_str()));
    return profile && RegSetProtectedString(profile.Get(), layout::kPassword, password) != 0;
}

// A hive, key or value that cannot be read gives an empty text, so callers cannot tell a failure
// from a password that was never saved.
SecureWString ReadUserPassword(const std::u16string& path) {
    SecureWString text;
    ScopedKey hive;
    if (RegOpenCurrentUser(KEY_READ, hive.Out()) != ERROR_SUCCESS) return text;
    ScopedKey profile(RegUtilOpenKey(hive.Get(), path.c_str()));
    if (profile) options::ReadProtected(profile.Get(), layout::kPassword, text);
    return text;
}

}  // namespace

SecureWString ReadUserTunnelPassword(const WCHAR* profile, PasswordOwner owner) {
    if (!options::IsUsableName(profile, 1, 1 << 20)) return {};
    const std::u16string entry = LegacyPasswordEntry(profile);
    const std::u16string path = ChildPath(layout::kTunnelsKey, profile);
    if (path.empty()) return {};
    // Must be constructed before the impersonation below, or it would remember the new identity
    // and put that back at the end.
    ThreadIdentityRestorer restorer;
    if (owner == PasswordOwner::LoggedOnUser) TryImpersonateLoggedOnUser();
    SecureWString text;
    const bool storeIsOurs = owner == PasswordOwner::LoggedOnUser || StoreUserIsThreadUser();
    // The older entry wins over "DATA2" when both exist. If moving it fails, the text is still
    // returned and the entry stays, so the next read tries the move again.
    if (!entry.empty() && storeIsOurs && TakeStoreEntry(entry, text)) {
        // Only a password safely in "DATA2" may leave the store; otherwise it would be lost.
        if (WriteUserPassword(path, text.c_str())) DpapiPerUserDelete(entry.c_str());
        return text;
    }
    return ReadUserPassword(path);
}

}  // namespace tessolink::config

SecureWString GetUserTunnelPassword(const WCHAR* profile) {
    return tessolink::config::ReadUserTunnelPassword(profile, tessolink::config::PasswordOwner::LoggedOnUser);
}

int SetUserTunnelPassword(const WCHAR* profile, const WCHAR* password) {
    using namespace tessolink::config;
    if (!options::IsUsableName(profile, 1, 1 << 20)) return -1;
    const std::u16string path = options::ChildPath(layout::kTunnelsKey, profile);
    if (path.empty()) return -1;
    options::ThreadIdentityRestorer restorer;
    TryImpersonateLoggedOnUser();
    if (password == nullptr || password[0] == 0) {
        options::ScopedKey hive;
        if (RegOpenCurrentUser(KEY_WRITE, hive.Out()) == ERROR_SUCCESS) {
            options::ScopedKey key(RegUtilOpenKey(hive.Get(), path.c_str()));
            if (key) RegUtilDeleteValue(key.Get(), layout::kPassword);
        }
        // The older entry goes too, or the next read would bring the deleted password back.
        const std::u16string entry = options::LegacyPasswordEntry(profile);
        if (!entry.empty()) DpapiPerUserDelete(entry.c_str());
        return -1;
    }
    return WriteUserPassword(path, password) ? 0 : -1;
}

int DeleteUserTunnelPassword(const WCHAR* profile) { return SetUserTunnelPassword(profile, nullptr); }

// Constant 1, so DeleteProfilePassword goes on to the logged-on user's password on each call.
int UseDpapiPerUserStore() { return 1; }

int DpapiPerUserGet(const WCHAR* name, BYTE** data, DWORD* size) { return KcDpapiPerUserGet(name, data, size); }

// The store has no separate delete here: setting null data of size 0 removes the entry.
int DpapiPerUserDelete(const WCHAR* name) { return KcDpapiPerUserSet(name, nullptr, 0); }

void DpapiPerUserFree(BYTE* data) { KcDpapiPerUserFree(data); }
