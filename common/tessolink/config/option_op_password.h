// A user's saved tunnel password: HKCU Sslvpn\Tunnels\<profile> "DATA2", protected in the user's scope.
// The per-user store's entry "[SV]:<profile>:[c]" is an older home of it: the first read that finds one
// moves it into "DATA2" and, once that write succeeded, removes the entry.
//
// Shared by the option store and the stand-alone tunnel-service client. Each call acts as the user it
// says and then puts back exactly what the thread acted as before.
#pragma once

#include "platform/mfc/secure_string.h"
#include "platform/win32/types.h"

namespace tessolink::config {

enum class PasswordOwner {
    LoggedOnUser,  // the interactively logged-on user (TryImpersonateLoggedOnUser)
    ThreadUser,    // whoever the calling thread acts as now, for callers that already impersonate
};

// The saved password, empty when there is none. For ThreadUser the older store entry is taken only when
// the store's user is the thread's user, so one user never receives another's password.
SecureWString ReadUserTunnelPassword(const WCHAR* profile, PasswordOwner owner);

}  // namespace tessolink::config

// The logged-on user's saved password of a profile.
SecureWString GetUserTunnelPassword(const WCHAR* profile);
// Writes the logged-on user's "DATA2" (0 when written), or with a null or empty password deletes it and
// the older store entry (-1 in every case of a delete).
int SetUserTunnelPassword(const WCHAR* profile, const WCHAR* password);
int DeleteUserTunnelPassword(const WCHAR* profile);
int UseDpapiPerUserStore();

// Thin wrappers of the per-user store.
int DpapiPerUserGet(const WCHAR* name, BYTE** data, DWORD* size);
int DpapiPerUserDelete(const WCHAR* name);
void DpapiPerUserFree(BYTE* data);
