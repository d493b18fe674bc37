/*
 * Carries out the Win32 file and folder calls on Linux descriptors and paths. The exported
 * functions check their pointers, bring narrow names to UTF-16 where a wide twin does the work,
 * and hand over to helpers that return a Win32 code, which Report or Fail turns into the last
 * error and the return value. An open maps the path, opens the descriptor, takes the share
 * markers, truncates if asked and ends as a FileObject behind a handle; reads, writes and flushes
 * find that object again through the handle. Device paths leave this route early, through a table
 * of openers guarded by one mutex.
 */
#include "platform/win32/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/file_object.h"
#include "platform/win32/identity.h"
#include "platform/win32/paths.h"
#include "platform/win32/share_modes.h"
#include "platform/win32/system_time.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

// One registered opener. The prefix is stored with backslashes only, and RegisterDeviceOpener
// keeps at most one entry for a prefix.
struct DeviceEntry {
    std::u16string prefix;  // lower case
    DeviceOpener opener;
};

// Allocated once and never freed, so it can be used from static constructors and destructors of
// other files, whatever order they run in.
std::mutex& DeviceMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Hold DeviceMutex for as long as the returned reference is used: registering can move the
// entries.
std::vector<DeviceEntry>& Devices() {
    static auto* devices = new std::vector<DeviceEntry>();
    return *devices;
}

// Changes A to Z only and keeps the length, so other letters must match exactly when prefixes are
// compared.
std::u16string LowerAscii(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return lower;
}

// Brings the path to the form the prefixes are stored in, then keeps the longest match: with
// "\\.\" and "\\.\pipe\" registered, "//./PIPE/x" matches both, and the second wins with 9
// characters against 4. The pointer is copied out, so the opener itself runs without the lock.
DeviceOpener FindDeviceOpener(std::u16string_view path) {
    std::u16string lower = LowerAscii(path);
    for (char16_t& c : lower) {
        if (c == u'/') c = u'\\';
    }
    std::lock_guard<std::mutex> lock(DeviceMutex());
    DeviceOpener best = nullptr;
    size_t bestLength = 0;
    for (const DeviceEntry& entry : Devices()) {
        // A path shorter than the prefix compares unequal, because compare() clamps the length to
        // what is there.
        if (entry.prefix.size() >= bestLength && lower.compare(0, entry.prefix.size(), entry.prefix) == 0) {
            best = entry.opener;
            bestLength = entry.prefix.size();
        }
    }
    return best;
}

// ENOENT: the file is missing (its folder exists) or the path is (its folder does not).
DWORD NotFound(const std::string& path) {
    // A name without a folder part, or directly below "/", has no parent that could be missing.
    // For "/data/x.txt" the parent "/data" is checked: if it is absent, or is no folder, the
    // answer is ERROR_PATH_NOT_FOUND.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat info {};
    std::string parent = path.substr(0, slash);
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The errno value comes in as a parameter because the stat in NotFound may overwrite errno itself.
DWORD ErrorFor(int error, const std::string& path) { return error == ENOENT ? NotFound(path) : Win32ErrorFromErrno(error); }

// Reduces the access mask to the three rights that share modes deal with. Appending counts as
// writing, GENERIC_ALL gives all three, and a request for attributes alone gives 0.
unsigned AccessBits(DWORD desiredAccess) {
    unsigned bits = 0;
    if ((desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0) bits |= share::kRead;
    if ((desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0) bits |= share::kWrite;
    if ((desiredAccess & (DELETE | GENERIC_ALL)) != 0) bits |= share::kDelete;
    return bits;
}

// Close-on-exec matters beyond tidiness: the share markers belong to the open file description, so
// a descriptor inherited by a started program would keep them alive after this process closes its
// own. The mode counts only together with O_CREAT.
int OpenRetrying(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Lets the open path set the last error and return the failure value in one statement.
HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Each step may refuse the open, and the ones that change an existing file's contents come last.
// Once the descriptor is open, every failing path has to close it until the FileObject takes it
// over.
HANDLE OpenFile(std::u16string_view name, DWORD desiredAccess, DWORD shareMode, DWORD disposition, DWORD flags) {
    std::string path;
    if (DWORD error = MapWindowsPath(name, path); error != ERROR_SUCCESS) return Fail(error);
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);

    const unsigned access = AccessBits(desiredAccess);
    const bool writes = (access & share::kWrite) != 0;
    if (disposition == TRUNCATE_EXISTING && !writes) return Fail(ERROR_INVALID_PARAMETER);

    struct stat info {};
    // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS and without write access. The
    // check is made up front because a read-only open() of a folder succeeds on Linux.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
        if ((flags & FILE_FLAG_BACKUP_SEMANTICS) == 0 || writes) return Fail(ERROR_ACCESS_DENIED);
    }

    // Read access is always asked of Linux: the share markers are read locks.
    int baseFlags = writes ? O_RDWR : O_RDONLY;
    // O_APPEND is used only when appending is the sole write right asked for, so that writes land
    // at the end of the file. FILE_APPEND_DATA together with GENERIC_WRITE writes at the given or
    // current position instead.
    if ((desiredAccess & FILE_APPEND_DATA) != 0 && (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) == 0) {
        baseFlags |= O_APPEND;
    }
    mode_t createMode = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
    // A thread that impersonates writes with the user's rights on Windows. Here the process keeps its
    // own, so the user's folder must not be able to redirect the open: a link as the last component is
    // never followed, and a new file is the owner's alone.
    if (identity::ThreadIsImpersonating()) {
        baseFlags |= O_NOFOLLOW;
        // Strips the group and other bits: 0644 becomes 0600, and 0444 becomes 0400.
        createMode &= 0700;
    }

    // Stays true for the dispositions that never create; it later decides on truncation and on
    // ERROR_ALREADY_EXISTS.
    int fd = -1;
    bool existed = true;
    switch (disposition) {
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            fd = OpenRetrying(path, baseFlags, 0);
            break;
        case CREATE_NEW:
            // O_EXCL makes the existence test and the creation one step, so two callers racing
            // with CREATE_NEW cannot both succeed.
            fd = OpenRetrying(path, baseFlags | O_CREAT | O_EXCL, createMode);
            existed = false;
            if (fd < 0 && errno == EEXIST) return Fail(ERROR_FILE_EXISTS);
            break;
        default:  // OPEN_ALWAYS, CREATE_ALWAYS
            // A plain O_CREAT would not tell whether the file was already there, so opening and
            // exclusive creation are tried in turn. If the file appears between the two, the next
            // round opens it; if it vanishes again, the next round creates it. The limit of 8
            // rounds keeps a file that comes and goes from holding the caller forever.
            for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
                fd = OpenRetrying(path, baseFlags, 0);
                existed = fd >= 0;
                if (fd < 0 && errno == ENOENT) fd = OpenRetrying(path, baseFlags | O_CREAT | O_EXCL, createMode);
                if (fd < 0 && errno != EEXIST) break;  // EEXIST: made by another opener meanwhile, open it
            }
            break;
    }
    if (fd < 0) return Fail(ErrorFor(errno, path));

    // Taken before the file is emptied: with O_TRUNC in the open itself, a caller refused with a
    // sharing violation would already have wiped the data of the earlier opener. The mask 7 keeps
    // the read, write and delete share bits.
    if (DWORD error = share::Take(fd, access, shareMode & 7u); error != ERROR_SUCCESS) {
        close(fd);
        return Fail(error);
    }
    if ((disposition == CREATE_ALWAYS && existed) || disposition == TRUNCATE_EXISTING) {
        if (ftruncate(fd, 0) != 0) {
            // Saved first, since close() may change errno.
            int error = errno;
            close(fd);
            return Fail(Win32ErrorFromErrno(error));
        }
    }
    // An empty string means that nothing is deleted when the object goes away.
    std::string deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0 ? path : std::string();
    // From here the FileObject owns the descriptor and closes it in its destructor.
    HANDLE handle = InsertHandle(std::make_shared<FileObject>(fd, access, std::move(deleteOnClose)));
    // The last error carries information on success too: callers read ERROR_ALREADY_EXISTS to
    // learn that the file was there before. It is set last so that no earlier step can overwrite
    // it.
    SetLastError((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && existed ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    return handle;
}

// Success leaves the last error as it was, unlike OpenFile, which sets it in both cases.
BOOL Report(DWORD error) {
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Read-only follows the owner's write bit, not whether this process could write. NORMAL appears
// only alone: a 0644 file gives 0x80, a 0555 folder 0x10 | 0x01 = 0x11.
DWORD FileAttributes(const struct stat& info) {
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// FILETIME counts steps of 100 ns, so a second is 10,000,000 of them and nanoseconds are divided
// by 100: 1 s and 250 ns after the Unix epoch adds 10,000,002. The widening to 64 bits comes
// before the multiplication to keep it from overflowing.
FILETIME FileTimeOf(const timespec& time) {
    return TicksToFileTime(kUnixEpochAsFileTime + static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100);
}

// Follows links, so the answer describes the target. With a null data pointer it only tests that
// the path can be reached; on failure data is left untouched.
DWORD QueryAttributes(std::u16string_view name, WIN32_FILE_ATTRIBUTE_DATA* data) {
    std::string path;
    if (DWORD error = MapWindowsPath(name, path); error != ERROR_SUCCESS) return error;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return ErrorFor(errno, path);
    if (data != nullptr) {
        data->dwFileAttributes = FileAttributes(info);
        // Linux keeps no creation time here: the status-change time stands in for it.
        data->ftCreationTime = FileTimeOf(info.st_ctim);
        data->ftLastAccessTime = FileTimeOf(info.st_atim);
        data->ftLastWriteTime = FileTimeOf(info.st_mtim);
        // Folders report 0 instead of the size Linux gives them. A 5 GiB file, 0x140000000 bytes,
        // splits into high 1 and low 0x40000000.
        uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    }
    return ERROR_SUCCESS;
}

// Uses lstat so that a link is judged, and removed, as itself and not as its target. Folders are
// refused.
DWORD DeletePath(std::u16string_view name) {
    std::string path;
    if (DWORD error = MapWindowsPath(name, path); error != ERROR_SUCCESS) return error;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return ErrorFor(errno, path);
    if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    // Opened only to look at the share markers. For a link O_NOFOLLOW makes this fail, which leads
    // to the plain unlink at the end.
    int fd = OpenRetrying(path, O_RDONLY | O_NOFOLLOW, 0);
    if (fd >= 0) {
        DWORD error = ERROR_SUCCESS;
        {
            // The gate spans both the check and the unlink, and the inner block ends it while its
            // descriptor is still open.
            share::Gate gate(fd);
            if (share::IsRefused(fd, share::kDelete)) {
                error = ERROR_SHARING_VIOLATION;
            } else if (unlink(path.c_str()) != 0) {
                error = ErrorFor(errno, path);
            }
        }
        close(fd);
        return error;
    }
    // Unreadable (or a link): nobody can hold share markers on it through the stand-ins.
    return unlink(path.c_str()) == 0 ? ERROR_SUCCESS : ErrorFor(errno, path);
}

// Makes the last component only. A missing parent shows up as ENOENT, which here means the path
// and not a file, so it is translated before the general table is asked. An existing entry of any
// kind gives ERROR_ALREADY_EXISTS.
DWORD MakeDirectory(std::u16string_view name) {
    std::string path;
    if (DWORD error = MapWindowsPath(name, path); error != ERROR_SUCCESS) return error;
    if (mkdir(path.c_str(), 0755) == 0) return ERROR_SUCCESS;
    if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
    return errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
}

// A plain file's I/O is done when the call returns: the request records it and its event is set.
void Completed(OVERLAPPED* overlapped, DWORD bytes) {
    if (overlapped == nullptr) return;
    overlapped->Internal = 0;
    overlapped->InternalHigh = bytes;
    // The result fields are filled before the event is set, so that a thread waiting on it finds
    // them ready. An event handle that no longer resolves is skipped.
    if (overlapped->hEvent != nullptr) {
        if (auto event = LookupHandle(overlapped->hEvent)) event->SetEventState(true);
    }
}

}  // namespace

// Runs when the last reference goes, which can be later than the closing of the handle if another
// thread is still inside a read or write. The name is removed while the descriptor, and with it
// the share markers, is still held.
FileObject::~FileObject() {
    if (!deleteOnClose_.empty()) unlink(deleteOnClose_.c_str());
    close(fd_);
}

// With an OVERLAPPED it reads at the given offset and leaves the file position alone; without one
// it reads at the position and moves it. The end of the file differs too: ERROR_HANDLE_EOF in the
// first case, success with 0 bytes in the second.
DWORD FileObject::Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    if (done != nullptr) *done = 0;
    if ((access_ & share::kRead) == 0) return ERROR_ACCESS_DENIED;
    if (buffer == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
    ssize_t n;
    if (overlapped != nullptr) {
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined. OffsetHigh 1
        // and Offset 0x10 give 0x100000010.
        off_t offset = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
        do {
            n = pread(fd_, buffer, size, offset);
        } while (n < 0 && errno == EINTR);
        if (n == 0 && size > 0) return ERROR_HANDLE_EOF;
    } else {
        do {
            n = read(fd_, buffer, size);
        } while (n < 0 && errno == EINTR);
    }
    // A folder handle can be opened but not read; that case gets its own code instead of the
    // table's ERROR_ACCESS_DENIED.
    if (n < 0) return errno == EISDIR ? ERROR_INVALID_FUNCTION : Win32ErrorFromErrno(errno);
    if (done != nullptr) *done = static_cast<DWORD>(n);
    Completed(overlapped, static_cast<DWORD>(n));
    return ERROR_SUCCESS;
}

// Success means that every byte was written, since short writes are continued. After a failure,
// done tells how many bytes went out before it.
DWORD FileObject::Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
    if (done != nullptr) *done = 0;
    if ((access_ & share::kWrite) == 0) return ERROR_ACCESS_DENIED;
    if (buffer == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    off_t offset = 0;
    if (overlapped != nullptr) {
        offset = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    }
    // If the first call takes 60 of 100 bytes, the next one starts 60 further in both the buffer
    // and the file and asks for 40. A size of 0 skips the loop and still completes the request.
    while (written < size) {
        ssize_t n = overlapped != nullptr ? pwrite(fd_, bytes + written, size - written, offset + written)
                                          : write(fd_, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done != nullptr) *done = written;
            return Win32ErrorFromErrno(errno);
        }
        written += static_cast<DWORD>(n);
    }
    if (done != nullptr) *done = written;
    Completed(overlapped, written);
    return ERROR_SUCCESS;
}

// A handle without write access is refused before fsync, which Linux would allow on a read-only
// descriptor.
DWORD FileObject::FlushBuffers() {
    if ((access_ & share::kWrite) == 0) return ERROR_ACCESS_DENIED;
    return fsync(fd_) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
}

// Must normalise exactly as FindDeviceOpener does, or the stored prefix would never match.
void RegisterDeviceOpener(const std::u16string& prefix, DeviceOpener opener) {
    std::u16string lower = LowerAscii(prefix);
    for (char16_t& c : lower) {
        if (c == u'/') c = u'\\';
    }
    std::lock_guard<std::mutex> lock(DeviceMutex());
    auto& devices = Devices();
    // A second registration of the same prefix replaces the first.
    devices.erase(std::remove_if(devices.begin(), devices.end(), [&](const DeviceEntry& e) { return e.prefix == lower; }),
                  devices.end());
    devices.push_back({std::move(lower), opener});
}

// Cuts the path at each slash after the first character and makes every prefix in turn: "/a/b"
// yields "/a", then "/a/b". A trailing slash only repeats the last folder, which then exists.
DWORD CreateLinuxDirectories(const std::string& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string partial = path.substr(0, pos);
        if (partial.empty()) continue;
        // EEXIST is passed over even if the entry is a file. In the middle of the path the next
        // mkdir then fails with ENOTDIR; at the end the stat below turns it into
        // ERROR_FILE_EXISTS.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            return errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return ErrorFor(errno, path);
    return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_FILE_EXISTS;
}

// Knows only the number, so ENOENT always reads as a missing file; callers that have the path use
// ErrorFor to tell a missing folder apart. Unlisted values become ERROR_GEN_FAILURE.
DWORD Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        // Also the result of O_NOFOLLOW meeting a link, as in an open made while impersonating.
        case ELOOP: return ERROR_INVALID_NAME;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
        case EIO: return ERROR_GEN_FAILURE;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace standin

// Device names are sorted out before any path mapping, and their opener sets the last error
// itself. The template handle is ignored.
extern "C" HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                              DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    if (fileName == nullptr) return standin::Fail(ERROR_INVALID_PARAMETER);
    std::u16string_view name(fileName);
    if (standin::IsDevicePath(name)) {
        standin::DeviceOpener opener = standin::FindDeviceOpener(name);
        if (opener == nullptr) return standin::Fail(ERROR_FILE_NOT_FOUND);
        return opener(name, desiredAccess, shareMode, attributes, creationDisposition, flagsAndAttributes);
    }
    return standin::OpenFile(name, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

// Narrow names are taken as UTF-8, not as text in an ANSI code page.
extern "C" HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                              DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    if (fileName == nullptr) return standin::Fail(ERROR_INVALID_PARAMETER);
    std::u16string wide = standin::Utf8ToUtf16(fileName);
    return CreateFileW(wide.c_str(), desiredAccess, shareMode, attributes, creationDisposition, flagsAndAttributes,
                       templateFile);
}

// The shared pointer keeps the object alive during the read even if another thread closes the
// handle. The count is cleared before the handle is checked, so a bad handle also reports 0 bytes.
extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(file);
    if (bytesRead != nullptr) *bytesRead = 0;
    if (object == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    return standin::Report(object->Read(buffer, bytesToRead, bytesRead, overlapped));
}

extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(file);
    if (bytesWritten != nullptr) *bytesWritten = 0;
    if (object == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    return standin::Report(object->Write(buffer, bytesToWrite, bytesWritten, overlapped));
}

extern "C" BOOL FlushFileBuffers(HANDLE file) {
    std::shared_ptr<standin::KernelObject> object = standin::LookupHandle(file);
    return standin::Report(object == nullptr ? ERROR_INVALID_HANDLE : object->FlushBuffers());
}

// Needs a FileObject and not just any kernel object, because the size comes from its descriptor.
extern "C" BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    auto object = standin::LookupHandleAs<standin::FileObject>(file);
    if (object == nullptr) return standin::Report(ERROR_INVALID_HANDLE);
    if (size == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    struct stat info {};
    if (fstat(object->Descriptor(), &info) != 0) return standin::Report(standin::Win32ErrorFromErrno(errno));
    size->QuadPart = info.st_size;
    return TRUE;
}

// A file of 0x1FFFFFFFF bytes returns 0xFFFFFFFF with sizeHigh 1, which looks like a failure until
// the last error is read.
extern "C" DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    DWORD low = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) & 0xFFFFFFFFu);
    // A low part that reads as the failure value is told apart by a cleared last error.
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

extern "C" BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (fileName == nullptr || level != GetFileExInfoStandard || information == nullptr) {
        return standin::Report(ERROR_INVALID_PARAMETER);
    }
    return standin::Report(standin::QueryAttributes(fileName, static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information)));
}

// Only the name is checked here, because the conversion reads it; the wide version checks the
// rest.
extern "C" BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (fileName == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::u16string wide = standin::Utf8ToUtf16(fileName);
    return GetFileAttributesExW(wide.c_str(), level, information);
}

// The failing call has already set the last error, so the invalid value can be returned as it is.
extern "C" DWORD GetFileAttributesW(LPCWSTR fileName) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

extern "C" DWORD GetFileAttributesA(LPCSTR fileName) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExA(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

extern "C" BOOL DeleteFileW(LPCWSTR fileName) {
    if (fileName == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    return standin::Report(standin::DeletePath(fileName));
}

extern "C" BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::u16string wide = standin::Utf8ToUtf16(fileName);
    return DeleteFileW(wide.c_str());
}

// The security attributes are ignored; the new folder gets mode 0755, less the process's umask.
extern "C" BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (pathName == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    return standin::Report(standin::MakeDirectory(pathName));
}

extern "C" BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes) {
    if (pathName == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::u16string wide = standin::Utf8ToUtf16(pathName);
    return CreateDirectoryW(wide.c_str(), attributes);
}

extern "C" BOOL MakeSureDirectoryPathExists(PCSTR path) {
    if (path == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::string_view text(path);
    size_t last = text.find_last_of("\\/");
    if (last == std::string_view::npos) return TRUE;  // a bare file name: no folder to make
    std::string linuxPath;
    // The separator is kept, so "C:\x.txt" asks for the root "C:\" and not for a bare "C:".
    if (DWORD error = standin::MapWindowsPath(text.substr(0, last + 1), linuxPath); error != ERROR_SUCCESS) {
        return standin::Report(error);
    }
    return standin::Report(standin::CreateLinuxDirectories(linuxPath));
}

// Returns the code itself instead of a BOOL, and stores it as the last error on success as well.
extern "C" int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
    DWORD result;
    std::string linuxPath;
    if (path == nullptr) {
        result = ERROR_BAD_PATHNAME;
    } else if (DWORD error = standin::MapWindowsPath(std::u16string_view(path), linuxPath); error != ERROR_SUCCESS) {
        result = error == ERROR_INVALID_NAME ? ERROR_BAD_PATHNAME : error;
    } else {
        struct stat info {};
        // Looked up first because CreateLinuxDirectories reports success for a folder that was
        // already there, while this function has to tell the two apart.
        if (stat(linuxPath.c_str(), &info) == 0) {
            result = S_ISDIR(info.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
        } else {
            result = standin::CreateLinuxDirectories(linuxPath);
        }
    }
    SetLastError(result);
    return static_cast<int>(result);
}
