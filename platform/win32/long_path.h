// GetLongPathNameA/W: the long form of a path written with short (8.3) names.
//
// The mapped file system keeps only long names, so each folder's short names are made the way Windows
// makes them for names that are not 8.3 already: the first six letters of the name without blanks and
// dots, upper case, "~" and a number, and the first three letters of the extension; the number counts the
// names of that folder with the same short stem, in name order. A path component is matched against the
// long names (without regard to ASCII case) and, when it holds "~", against the short names too.
// Reproduced: the result length (without the NUL when it fits, else the room needed with it);
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when a component does not exist; the mapping errors of
// paths.h for paths that cannot be files.
// Left out: short names kept on disk (a renamed folder's short name follows its new neighbours here).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace standin {

// The short name Windows would give `name` among the folder's `siblings` (itself included); the name
// itself when it is a valid 8.3 name already.
std::string ShortNameOf(const std::string& name, const std::vector<std::string>& siblings);

}  // namespace standin

extern "C" {
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size);
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
}
