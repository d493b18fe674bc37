// String-table texts by id, through LoadStringW's read-only pointer form. A member of the utility module
// that nothing in the library calls.
#pragma once

#include <string>

#include "platform/win32/types.h"

// The text of `id` in the module's string table, or the empty text when it has none. Without a module:
// the process's executable (a null module).
std::u16string LoadResourceString(HMODULE module, UINT id);
std::u16string LoadResourceString(UINT id);
