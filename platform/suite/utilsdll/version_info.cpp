#include "platform/suite/utilsdll/version_info.h"

#include <cstdio>

#include "platform/suite/utilsdll/settings_names.h"
#include "platform/suite/utilsdll/settings_store.h"
#include "platform/suite/utilsdll/version_table.h"
#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

namespace standin::utilsdll {

std::string VersionKey(std::u16string_view path) {
    std::string lower = Utf16ToUtf8(path);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return setting::FileVersion(lower);
}

std::string VersionText(const FileVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.build) +
           "." + std::to_string(version.revision);
}

std::optional<FileVersion> ParseVersionText(const std::string& text) {
    unsigned parts[4] = {};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
        return std::nullopt;
    }
    for (unsigned part : parts) {
        if (part > 0xFFFF) return std::nullopt;
    }
    return FileVersion{static_cast<WORD>(parts[0]), static_cast<WORD>(parts[1]), static_cast<WORD>(parts[2]),
                       static_cast<WORD>(parts[3])};
}

}  // namespace standin::utilsdll

extern "C" BOOL GetExeFileVersionInfo(const WCHAR* path, VS_FIXEDFILEINFO* info) {
    using namespace standin::utilsdll;
    if (path == nullptr || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto text = ReadSetting(VersionKey(path));
    const auto version = text ? ParseVersionText(*text) : std::nullopt;
    if (!version) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    fixed.dwFileVersionMS = (static_cast<DWORD>(version->major) << 16) | version->minor;
    fixed.dwFileVersionLS = (static_cast<DWORD>(version->build) << 16) | version->revision;
    fixed.dwProductVersionMS = fixed.dwFileVersionMS;
    fixed.dwProductVersionLS = fixed.dwFileVersionLS;
    fixed.dwFileOS = 0x00040004u;  // VOS_NT_WINDOWS32
    fixed.dwFileType = 0x1u;       // VFT_APP
    *info = fixed;
    return TRUE;
}
