/*
 * Keeps a named object alive across processes with a mapped file and advisory locks on its first
 * three bytes. An object exists as long as some opener holds a shared lock on the existence byte,
 * so the kernel ends it when the last holder closes the file or dies, and no cleanup is needed.
 * Open runs under the creation lock, decides whether the object exists, initialises or checks the
 * mapped state, and then takes its own existence lock.
 */
#include "platform/win32/named_object_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace standin {
namespace {

constexpr uint32_t kMagic = 0x4F4B5354;  // "TSKO"
// These are lock positions, not data fields. They overlap the start of the mapped state without
// harm, since advisory locks do not affect reads and writes of the bytes.
constexpr off_t kExistenceByte = 0;
constexpr off_t kCreationByte = 1;
constexpr off_t kOwnershipByte = 2;
constexpr size_t kFileSize = 4096;

// The F_OFD locks belong to the open file description, not to the process. Two opens conflict even
// within one process, and closing one does not drop the locks of the other.
int Lock(int fd, off_t byte, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
        // A signal can interrupt the wait, so the call is repeated; other errors go back to the
        // caller as errno values.
        if (errno != EINTR) return errno;
    }
}

// True when another open-file description (of any process) holds a lock on the byte.
bool SomeoneLocks(int fd, off_t byte) {
    struct flock probe {};
    // Probing for a write lock reveals shared locks too, since a write lock conflicts with both
    // kinds. Locks of this same description are not reported.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = byte;
    probe.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

// Holds the creation lock for the scope of a create or open.
class CreationLock {
public:
    explicit CreationLock(int fd) : fd_(fd), error_(Lock(fd, kCreationByte, F_WRLCK, true)) {}
    ~CreationLock() {
        if (error_ == 0) Lock(fd_, kCreationByte, F_UNLCK, false);
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    int error() const { return error_; }

private:
    int fd_;
    int error_;
};

}  // namespace

NamedObjectFile::~NamedObjectFile() {
    munmap(state_, kFileSize);
    close(fd_);  // lets go of the existence lock (and the ownership lock, if still held)
}

std::unique_ptr<NamedObjectFile> NamedObjectFile::Open(const std::string& path, NamedKind kind, const Fresh* fresh, DWORD* error) {
    // Only a create may make the file, so a failed open of an unknown name leaves nothing behind.
    int flags = O_RDWR | O_CLOEXEC | (fresh != nullptr ? O_CREAT : 0);
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
        *error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
        return nullptr;
    }
    auto fail = [&](DWORD code) -> std::unique_ptr<NamedObjectFile> {
        close(fd);
        *error = code;
        return nullptr;
    };
    CreationLock creation(fd);
    if (creation.error() != 0) return fail(Win32ErrorFromErrno(creation.error()));
    // The creation lock makes this check and the steps up to the existence lock one unit. Without
    // it, two processes could both find the object missing and both initialise it.
    bool exists = SomeoneLocks(fd, kExistenceByte);
    if (!exists && fresh == nullptr) return fail(ERROR_FILE_NOT_FOUND);
    if (!exists && ftruncate(fd, kFileSize) != 0) return fail(Win32ErrorFromErrno(errno));
    struct stat info {};
    // Touching a mapped page beyond the end of the file would raise SIGBUS, so a file that is too
    // short is refused before it is mapped.
    if (fstat(fd, &info) != 0 || static_cast<size_t>(info.st_size) < kFileSize) return fail(ERROR_FILE_NOT_FOUND);
    void* mapped = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return fail(ERROR_NOT_ENOUGH_MEMORY);
    auto* state = static_cast<NamedObjectState*>(mapped);
    if (!exists) {
        // Nobody holds the object: whatever the file says is left from the dead; start afresh.
        state->magic = kMagic;
        state->kind = static_cast<uint32_t>(fresh->kind);
        state->manualReset = fresh->manualReset ? 1 : 0;
        state->signalled.store(fresh->signalled ? 1 : 0);
        state->owned.store(0);
        state->ownerPid.store(0);
    } else if (state->magic != kMagic || state->kind != static_cast<uint32_t>(kind)) {
        munmap(mapped, kFileSize);
        // A foreign mark counts as no object, while a valid object of the other kind gives
        // ERROR_INVALID_HANDLE, as when an event's name is opened as a mutex.
        return fail(state->magic != kMagic ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE);
    }
    // The lock is shared so that many holders can coexist, and it is taken before the creation
    // lock ends, so no other opener can mistake the object for a dead one.
    int locked = Lock(fd, kExistenceByte, F_RDLCK, false);
    if (locked != 0) {
        munmap(mapped, kFileSize);
        return fail(Win32ErrorFromErrno(locked));
    }
    *error = exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return std::unique_ptr<NamedObjectFile>(new NamedObjectFile(fd, state));
}

// Repeating this on a file that already holds the lock succeeds, because a description does not
// conflict with itself. Telling the threads of one process apart is therefore the caller's task.
bool NamedObjectFile::TryLockOwnership() { return Lock(fd_, kOwnershipByte, F_WRLCK, false) == 0; }

void NamedObjectFile::UnlockOwnership() { Lock(fd_, kOwnershipByte, F_UNLCK, false); }

}  // namespace standin
