// Token privileges: LookupPrivilegeValueA/W and AdjustTokenPrivileges.
//
// Reproduced: the privileges of the Windows names known here have their usual LUIDs; adjusting needs a
// token handle opened with TOKEN_ADJUST_PRIVILEGES; administrators and the system hold every privilege,
// other users none but SeChangeNotifyPrivilege, and asking to enable one the token does not hold succeeds
// with ERROR_NOT_ALL_ASSIGNED as the last error, as on Windows. Enabled state is not kept (nothing here
// checks it), so the previous state reported is "disabled".
// Left out: removing privileges, DisableAllPrivileges' previous state, privileges of other names.
#pragma once

#include "platform/win32/types.h"

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_PRIVILEGE_REMOVED 0x00000004u
#define ERROR_NOT_ALL_ASSIGNED 1300L
#define ERROR_NO_SUCH_PRIVILEGE 1313L

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

extern "C" {
BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid);
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength);
}
