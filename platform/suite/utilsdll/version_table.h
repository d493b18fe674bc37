// The file-version table behind GetExeFileVersionInfo: how an entry is keyed and written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace standin::utilsdll {

struct FileVersion {
    WORD major = 0;
    WORD minor = 0;
    WORD build = 0;
    WORD revision = 0;
};

// The settings name of a file's entry; Windows paths compare case-blind (ASCII letters).
std::string VersionKey(std::u16string_view path);

// "major.minor.build.revision", and back (nothing for any other text or a part above 65535).
std::string VersionText(const FileVersion& version);
std::optional<FileVersion> ParseVersionText(const std::string& text);

}  // namespace standin::utilsdll
