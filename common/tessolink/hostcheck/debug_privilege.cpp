/*
 * Switches SeDebugPrivilege on or off in the token of the current process. The public functions
 * differ only in the access they request and the direction; DebugPrivilegeScope pairs on and off
 * around a block. The token is shared, so the switch affects every thread that is not
 * impersonating.
 */
#include "common/tessolink/hostcheck/scoped_system.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/win32/privileges.h"
#include "platform/win32/token.h"

namespace {

int AdjustDebugPrivilege(DWORD tokenAccess, BOOL on) {
    LUID luid{};
    // The LUID of a privilege is only valid on the running system until restart, so it is looked
    // up by name.
    if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &luid)) return 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), tokenAccess, &token)) return 0;
    tessolink::hostcheck::OwnedHandle owned(token);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    return AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr) ? 1 : 0;
}

}  // namespace

// Adjusting is the only right needed, because the previous state is not asked for.
int EnableDebugPrivilege(void*, BOOL on) { return AdjustDebugPrivilege(TOKEN_ADJUST_PRIVILEGES, on); }
int EnableDebugPrivilegeFull() { return AdjustDebugPrivilege(TOKEN_ALL_ACCESS, TRUE); }
int DebugPrivilegeOn() { return EnableDebugPrivilege(nullptr, TRUE); }
int DebugPrivilegeOff() { return EnableDebugPrivilege(nullptr, FALSE); }

namespace tessolink::hostcheck {

DebugPrivilegeScope::DebugPrivilegeScope() { DebugPrivilegeOn(); }
DebugPrivilegeScope::~DebugPrivilegeScope() { DebugPrivilegeOff(); }

}  // namespace tessolink::hostcheck
