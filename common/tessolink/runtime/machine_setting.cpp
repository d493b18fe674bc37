/*
 * Builds the path of a machine-wide setting file and creates that file once, never replacing an
 * existing one. The data is written under a temporary name and then moved into place, so the final
 * name does not appear with half-written contents.
 */
#include "common/tessolink/runtime/machine_setting.h"

#include "common/tessolink/runtime/whole_file.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/known_folders.h"

namespace tessolink::runtime {

std::u16string MachineSettingPath(const char16_t* fileName) {
    WCHAR folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
    return std::u16string(folder) + u"\\Talmora\\KesvaClient\\" + fileName;
}

bool CreateSettingOnce(const std::u16string& path, const void* data, size_t size, std::string& problem) {
    // Anything already at the path, even a folder, counts as the setting and ends the call with
    // success.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const std::u16string folder = path.substr(0, path.find_last_of(u'\\'));
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
        problem = DescribeFailure("cannot create the folder of", path, static_cast<DWORD>(made));
        return false;
    }
    const std::u16string temporary = TemporaryNameBeside(path);
    if (const DWORD error = WriteNewFile(temporary, data, size); error != ERROR_SUCCESS) {
        problem = DescribeFailure("cannot write", temporary, error);
        return false;
    }
    // Without the replace flag the move fails if the name has been taken since the check above.
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // Read before DeleteFileW, which may set an error of its own.
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS) return true;  // another process made it first: its setting holds
    problem = DescribeFailure("cannot create", path, error);
    return false;
}

}  // namespace tessolink::runtime
