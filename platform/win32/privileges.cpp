/*
 * Answers privilege lookups from a fixed table and judges requests to adjust a token's privileges.
 * The A and W lookups share one helper. An adjustment is checked and its result reported, but
 * nothing is written to the token: the outcome follows from the requested entries and from whether
 * the token's user is an administrator.
 */
#include "platform/win32/privileges.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/token.h"
#include "platform/win32/unicode.h"

namespace {

struct KnownPrivilege {
    const char* name;
    DWORD luid;
};

constexpr KnownPrivilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},   {"SeAssignPrimaryTokenPrivilege", 3},
    {"SeLockMemoryPrivilege", 4},    {"SeIncreaseQuotaPrivilege", 5},
    {"SeTcbPrivilege", 7},           {"SeSecurityPrivilege", 8},
    {"SeTakeOwnershipPrivilege", 9}, {"SeLoadDriverPrivilege", 10},
    {"SeSystemtimePrivilege", 12},   {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},      {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},        {"SeChangeNotifyPrivilege", 23},
    {"SeImpersonatePrivilege", 29},
};
// Must match the SeChangeNotifyPrivilege row above, as AdjustTokenPrivileges compares requested
// LUIDs with it.
constexpr DWORD kChangeNotify = 23;

bool SameNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts matter because tolower is undefined for negative values other than EOF, which
        // a plain char may hold.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // Equal only if both strings ended together: "SeTcb" against "SeTcbPrivilege" stops at NUL
    // versus 'P' and fails.
    return *a == *b;
}

BOOL Lookup(const char* system, const char* name, PLUID luid) {
    if (name == nullptr || luid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null or empty system name means the local machine.
    if (system != nullptr && *system != '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);  // no remote machines
        return FALSE;
    }
    for (const auto& privilege : kPrivileges) {
        if (SameNoCase(privilege.name, name)) {
            luid->LowPart = privilege.luid;
            luid->HighPart = 0;
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

}  // namespace

extern "C" {

BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
    return Lookup(systemName, name, luid);
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
    // Null arguments are passed on as null and not as the empty string, so Lookup can still tell a
    // missing name from an unknown one. The two strings must outlive the call, which uses their
    // buffers.
    const std::string system = systemName != nullptr ? standin::Utf16ToUtf8(systemName) : std::string();
    const std::string narrow = name != nullptr ? standin::Utf16ToUtf8(name) : std::string();
    return Lookup(systemName != nullptr ? system.c_str() : nullptr,
                  name != nullptr ? narrow.c_str() : nullptr, luid);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, PDWORD returnLength) {
    const auto object = standin::LookupHandleAs<standin::TokenObject>(token);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((object->Access() & TOKEN_ADJUST_PRIVILEGES) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!disableAll && newState == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With disableAll set, newState is ignored and may be null, so the loops below do not touch
    // it.
    const DWORD count = disableAll || newState == nullptr ? 0 : newState->PrivilegeCount;
    if (previousState != nullptr) {
        // TOKEN_PRIVILEGES is declared with room for one entry, so a count of 0 is sized like 1.
        // With a 4-byte DWORD and 12-byte entries, counts 0 and 1 need 16 bytes and a count of 2
        // needs 28.
        const DWORD needed =
            static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * (count == 0 ? 1 : count));
        // Stored before the size check, so a caller refused for a short buffer learns what to
        // allocate.
        if (returnLength != nullptr) {
            *returnLength = needed;
        }
        if (bufferLength < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        previousState->PrivilegeCount = count;
        for (DWORD i = 0; i < count; ++i) {
            previousState->Privileges[i].Luid = newState->Privileges[i].Luid;
            // No earlier state is kept, so the requested privileges are reported as having been
            // disabled.
            previousState->Privileges[i].Attributes = 0;
        }
    }
    const bool holdsAll = standin::identity::IsAdministrator(object->Sid());
    bool allAssigned = true;
    for (DWORD i = 0; i < count; ++i) {
        const bool enabling = (newState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
        // Disabling is accepted for anyone. For a user who is not an administrator, enabling LUID
        // 23 passes, while enabling LUID 20 marks the request as partly refused.
        if (enabling && !holdsAll && newState->Privileges[i].Luid.LowPart != kChangeNotify) {
            allAssigned = false;
        }
    }
    // Set on success too: the function returns TRUE even when a privilege was refused, so callers
    // must read the last error to tell the cases apart.
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

}  // extern "C"
