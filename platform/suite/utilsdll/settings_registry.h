// Suite settings that a user may override: a registry text read from the user's hive first, then from
// the machine's.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// The REG_SZ or REG_EXPAND_SZ value `valueName` of `subKey`: from the hive of the user the thread acts as
// (RegOpenCurrentUser, so an impersonated user's own setting wins), else from HKLM. Returns a
// NUL-terminated copy that the caller frees with free(), or null when neither hive holds a text there
// (last error ERROR_FILE_NOT_FOUND) or for a null argument (ERROR_INVALID_PARAMETER).
WCHAR* reg_get_user_overridable_stringW(const WCHAR* subKey, const WCHAR* valueName);
}
