/*
 * Decides access from the file's attributes alone, without opening it; the narrow form converts
 * its path and leaves the mode check to the wide one.
 */
#include "platform/crt/file_access.h"

#include <cerrno>

#include "platform/win32/files.h"
#include "platform/win32/unicode.h"

extern "C" int _waccess(const WCHAR* path, int mode) {
    if (path == nullptr || (mode != 0 && mode != 2 && mode != 4 && mode != 6)) {
        errno = EINVAL;
        return -1;
    }
    DWORD attributes = GetFileAttributesW(path);
    // Any failure to read the attributes is reported as ENOENT.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return -1;
    }
    if ((mode & 2) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

extern "C" int _access(const char* path, int mode) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::u16string wide = standin::Utf8ToUtf16(path);
    return _waccess(wide.c_str(), mode);
}
