/*
 * Answers whether a path exists by asking for its attributes and leaves that call's error in
 * place; a null path is turned away first with an error of its own.
 */
#include "platform/win32/shell_paths.h"

#include "platform/win32/errors.h"
#include "platform/win32/files.h"

extern "C" {

BOOL PathFileExistsA(LPCSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL PathFileExistsW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

}  // extern "C"
