// MoveFileExW (and MoveFileA/W, which are it without flags) and ReplaceFileW over rename and link in the
// mapped folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/unicode.h"

namespace {

// Sets the last error on success too, so a successful call leaves ERROR_SUCCESS there and not an
// older code.
BOOL Report(DWORD error) {
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

DWORD ErrorOf(int error) { return error == ENOENT ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : standin::Win32ErrorFromErrno(error); }

// The paths are usable only when this returns ERROR_SUCCESS. If both names are bad, the error of
// the first is reported, as the second is then not mapped.
DWORD MapBoth(LPCWSTR from, LPCWSTR to, std::string& fromPath, std::string& toPath) {
    if (from == nullptr || to == nullptr) return ERROR_INVALID_PARAMETER;
    if (DWORD error = standin::MapWindowsPath(std::u16string_view(from), fromPath); error != ERROR_SUCCESS) return error;
    return standin::MapWindowsPath(std::u16string_view(to), toPath);
}

// The folder's entry of a move is on disk once the folder is synced.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    // For "/a" the slash is at 0 and the part before it is empty, hence the explicit "/". Failure
    // to open or sync is not reported, because the move itself has already taken place.
    const int folder = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    fsync(folder);
    close(folder);
}

// False means either missing or not a regular file, so callers run stat again to choose between
// the errno's error and ERROR_ACCESS_DENIED. stat follows symbolic links, so a link to a regular
// file passes.
bool IsRegularFile(const std::string& path, struct stat& info) { return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode); }

}  // namespace

extern "C" BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) return Report(ERROR_INVALID_PARAMETER);
    std::string from;
    std::string to;
    if (DWORD error = MapBoth(existingFileName, newFileName, from, to); error != ERROR_SUCCESS) return Report(error);
    struct stat info {};
    if (!IsRegularFile(from, info)) return Report(stat(from.c_str(), &info) == 0 ? ERROR_ACCESS_DENIED : ErrorOf(errno));
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) {
        // rename swaps the target in one step, so other processes see the old file or the new one.
        // It does not cross file systems; such a move fails and nothing is copied.
        if (rename(from.c_str(), to.c_str()) != 0) return Report(ErrorOf(errno));
    } else {
        // A link fails when the target exists, however it came there; only then is the old name dropped.
        if (link(from.c_str(), to.c_str()) != 0) return Report(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOf(errno));
        // A stop between link and unlink leaves both names on the same file, never neither.
        unlink(from.c_str());
    }
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) SyncFolderOf(to);
    return Report(ERROR_SUCCESS);
}

extern "C" BOOL ReplaceFileW(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName, DWORD flags,
                             LPVOID exclude, LPVOID reserved) {
    // Unsupported requests are refused before any file is touched; ignoring a backup name would
    // lose the old contents the caller wanted kept.
    if (backupFileName != nullptr || flags != 0 || exclude != nullptr || reserved != nullptr) {
        return Report(ERROR_INVALID_PARAMETER);
    }
    std::string replaced;
    std::string replacement;
    if (DWORD error = MapBoth(replacedFileName, replacementFileName, replaced, replacement); error != ERROR_SUCCESS) {
        return Report(error);
    }
    struct stat old {};
    if (!IsRegularFile(replaced, old)) return Report(stat(replaced.c_str(), &old) == 0 ? ERROR_ACCESS_DENIED : ErrorOf(errno));
    struct stat fresh {};
    if (!IsRegularFile(replacement, fresh)) return Report(stat(replacement.c_str(), &fresh) == 0 ? ERROR_ACCESS_DENIED : ErrorOf(errno));
    // The replacement takes over the old file's permissions before the rename, so the replaced
    // name never shows up with other ones. The mask drops the file type: 0100640 becomes 0640. A
    // failed chmod skips the rename.
    if (chmod(replacement.c_str(), old.st_mode & 07777) != 0 || rename(replacement.c_str(), replaced.c_str()) != 0) {
        return Report(ErrorOf(errno));
    }
    // Done on each successful replace, whereas MoveFileExW syncs only on request.
    SyncFolderOf(replaced);
    return Report(ERROR_SUCCESS);
}

extern "C" BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) { return MoveFileExW(existingName, newName, 0); }

extern "C" BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
    // Null has to be caught before the conversion: the check in MapBoth would see only c_str()
    // pointers, which are never null.
    if (existingName == nullptr || newName == nullptr) return Report(ERROR_INVALID_PARAMETER);
    const std::u16string from = standin::Utf8ToUtf16(existingName);
    const std::u16string to = standin::Utf8ToUtf16(newName);
    return MoveFileExW(from.c_str(), to.c_str(), 0);
}
