/*
 * Looks a file's version up by its path, converted to UTF-8 for the lookup, and expands the entry
 * found into the fixed structure; failures are reported through the last error.
 */
#include "platform/suite/utilsdll/version_info.h"

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

extern "C" BOOL GetExeFileVersionInfo(const WCHAR* path, VS_FIXEDFILEINFO* info) {
    if (path == nullptr || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto version = standin::facts::FileVersionOf(standin::Utf16ToUtf8(path));
    if (!version) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *info = standin::FixedFileInfoOf(*version);
    return TRUE;
}
