/*
 * Opens stdio streams on Windows-form paths under a share mode. The entry points lead to
 * OpenStream, which parses the mode and share flag, maps the path, opens a descriptor, takes the
 * share on it, truncates if asked and wraps it in a FILE. The order matters: an existing file
 * keeps its contents until the share is settled. Failures leave through Refuse, which sets both
 * the last error and errno, and a descriptor that is already open is closed before that.
 */
#include "platform/win32/fsopen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/share_modes.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

struct StreamMode {
    int flags = 0;          // O_* for open(), O_TRUNC handled after the share check
    bool truncate = false;
    unsigned access = 0;    // share::Access
    std::string fdopenMode;
};

bool ParseMode(std::u16string_view mode, StreamMode& out) {
    if (mode.empty()) return false;
    bool plus = false;
    // Starts after the first letter, which the second switch handles. Modifiers may come in any
    // order, so "rb+" and "r+b" give the same result.
    for (size_t i = 1; i < mode.size(); ++i) {
        switch (mode[i]) {
            case u'+': plus = true; break;
            case u'b':
            case u't':  // text mode is binary here: CR LF is the caller's
            case u'c':
            case u'n':
            case u'N': break;
            default: return false;  // "ccs=" encodings and unknown letters
        }
    }
    switch (mode[0]) {
        case u'r':
            out.flags = plus ? O_RDWR : O_RDONLY;
            out.access = plus ? (share::kRead | share::kWrite) : share::kRead;
            out.fdopenMode = plus ? "r+" : "r";
            break;
        case u'w':
            // Opened for reading even without '+', because the share markers are read locks and
            // need a readable descriptor. fdopenMode still makes the stream itself write-only.
            out.flags = O_RDWR | O_CREAT;
            out.truncate = true;
            out.access = plus ? (share::kRead | share::kWrite) : share::kWrite;
            out.fdopenMode = plus ? "w+" : "w";
            break;
        case u'a':
            out.flags = O_RDWR | O_CREAT | O_APPEND;
            out.access = plus ? (share::kRead | share::kWrite) : share::kWrite;
            out.fdopenMode = plus ? "a+" : "a";
            break;
        default: return false;
    }
    return true;
}

// Turns what the flag denies into what others may still do: _SH_DENYWR leaves them kRead,
// _SH_DENYRW leaves them 0.
bool SharedFor(int shareFlag, unsigned& shared) {
    switch (shareFlag) {
        case _SH_DENYNO: shared = share::kRead | share::kWrite; return true;
        case _SH_DENYWR: shared = share::kRead; return true;
        case _SH_DENYRD: shared = share::kWrite; return true;
        case _SH_DENYRW: shared = 0; return true;
        default: return false;
    }
}

FILE* Refuse(int error, DWORD win32Error) {
    SetLastError(win32Error);
    errno = error;
    return nullptr;
}

int ErrnoFor(DWORD win32Error) {
    switch (win32Error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_DISK_FULL: return ENOSPC;
        default: return EINVAL;
    }
}

FILE* OpenStream(const WCHAR* fileName, const WCHAR* modeText, int shareFlag) {
    StreamMode mode;
    unsigned shared = 0;
    if (fileName == nullptr || modeText == nullptr || !ParseMode(modeText, mode) || !SharedFor(shareFlag, shared)) {
        return Refuse(EINVAL, ERROR_INVALID_PARAMETER);
    }
    std::string path;
    if (DWORD error = MapWindowsPath(std::u16string_view(fileName), path); error != ERROR_SUCCESS) {
        return Refuse(ErrnoFor(error), error);
    }
    int fd;
    do {
        fd = open(path.c_str(), mode.flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    bool keepsSharing = true;
    // Only plain "w" and "a" get this second try, as the other modes need to read. For "a" the
    // flags become O_WRONLY | O_CREAT | O_APPEND.
    if (fd < 0 && errno == EACCES && (mode.access & share::kRead) == 0) {
        // A file we may write but not read cannot carry the share markers (read locks); open it anyway.
        fd = open(path.c_str(), (mode.flags & ~O_RDWR) | O_WRONLY | O_CLOEXEC, 0644);
        keepsSharing = false;
    }
    if (fd < 0) {
        // errno is saved first, since the calls that follow may overwrite it.
        int error = errno;
        DWORD win32Error = Win32ErrorFromErrno(error);
        if (error == ENOENT) win32Error = ERROR_PATH_NOT_FOUND;
        return Refuse(error, win32Error);
    }
    if (keepsSharing) {
        if (DWORD error = share::Take(fd, mode.access, shared); error != ERROR_SUCCESS) {
            close(fd);
            return Refuse(EACCES, error);
        }
    }
    // Done only now because O_TRUNC in open() would empty the file even when the share is then
    // refused.
    if (mode.truncate && ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        return Refuse(error, Win32ErrorFromErrno(error));
    }
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    FILE* stream = fdopen(fd, mode.fdopenMode.c_str());
    if (stream == nullptr) {
        int error = errno;
        close(fd);
        return Refuse(error, Win32ErrorFromErrno(error));
    }
    return stream;
}

}  // namespace
}  // namespace standin

extern "C" FILE* _wfsopen(const WCHAR* fileName, const WCHAR* mode, int shareFlag) {
    return standin::OpenStream(fileName, mode, shareFlag);
}

extern "C" FILE* _fsopen(const char* fileName, const char* mode, int shareFlag) {
    if (fileName == nullptr || mode == nullptr) return standin::Refuse(EINVAL, ERROR_INVALID_PARAMETER);
    std::u16string wideName = standin::Utf8ToUtf16(fileName);
    std::u16string wideMode = standin::Utf8ToUtf16(mode);
    return standin::OpenStream(wideName.c_str(), wideMode.c_str(), shareFlag);
}
