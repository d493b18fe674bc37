// MoveFileA/W over the mapped paths. The check for an existing target and the rename are two steps; a
// rival that creates the target between them is replaced, where Windows would refuse.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/unicode.h"

namespace {

BOOL Move(const std::u16string& from, const std::u16string& to) {
    std::string source;
    std::string target;
    DWORD error = standin::MapWindowsPath(from, source);
    if (error == ERROR_SUCCESS) error = standin::MapWindowsPath(to, target);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (::stat(target.c_str(), &info) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (std::rename(source.c_str(), target.c_str()) != 0) {
        SetLastError(standin::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

}  // namespace

extern "C" {

BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
    if (existingName == nullptr || newName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Move(existingName, newName);
}

BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
    if (existingName == nullptr || newName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Move(standin::Utf8ToUtf16(existingName), standin::Utf8ToUtf16(newName));
}

}  // extern "C"
