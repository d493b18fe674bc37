/*
 * Turns the access and sharing bits of an open into locks on six marker bytes. Take tests every
 * relevant byte under the gate before it locks one, and the markers outlive the gate. IsRefused is
 * half of that test, for callers that already hold a Gate.
 */
#include "platform/win32/share_modes.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/win32/errors.h"

namespace standin::share {
namespace {

// Marker bytes: 0..2 "has read/write/delete", 3..5 "refuses to share read/write/delete".
constexpr off_t kMarkerBase = static_cast<off_t>(0x7FFFFFFF00000000LL);

off_t HasMarker(unsigned bitIndex) { return kMarkerBase + bitIndex; }
off_t RefusesMarker(unsigned bitIndex) { return kMarkerBase + 3 + bitIndex; }

// True when another open description holds a lock on the byte.
bool IsHeldElsewhere(int fd, off_t offset) {
    struct flock probe {};
    // A write lock conflicts with shared locks too, so the probe sees them; a read probe would
    // miss them. Locks of this same open description do not conflict.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = offset;
    probe.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

// Shared, so several opens can mark the same byte; F_OFD_SETLK fails at once instead of waiting.
bool HoldShared(int fd, off_t offset) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

Gate::Gate(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

Gate::~Gate() { flock(fd_, LOCK_UN); }

bool IsRefused(int fd, unsigned access) {
    for (unsigned bit = 0; bit < 3; ++bit) {
        if ((access & (1u << bit)) != 0 && IsHeldElsewhere(fd, RefusesMarker(bit))) return true;
    }
    return false;
}

DWORD Take(int fd, unsigned access, unsigned shared) {
    // Unlocks when Take returns, so a caller's own Gate on the same descriptor would be released
    // with it.
    Gate gate(fd);
    for (unsigned bit = 0; bit < 3; ++bit) {
        unsigned kind = 1u << bit;
        // An open that reads and shares only reading holds bytes 0, 4 and 5; a later one asking to
        // write finds byte 4 held and is refused.
        if ((access & kind) != 0 && IsHeldElsewhere(fd, RefusesMarker(bit))) return ERROR_SHARING_VIOLATION;
        if ((shared & kind) == 0 && IsHeldElsewhere(fd, HasMarker(bit))) return ERROR_SHARING_VIOLATION;
    }
    for (unsigned bit = 0; bit < 3; ++bit) {
        unsigned kind = 1u << bit;
        bool ok = true;
        if ((access & kind) != 0) ok = HoldShared(fd, HasMarker(bit));
        if (ok && (shared & kind) == 0) ok = HoldShared(fd, RefusesMarker(bit));
        if (!ok) {
            // A file system without byte-range locks: drop what was taken, sharing cannot be kept.
            struct flock all {};
            all.l_type = F_UNLCK;
            all.l_whence = SEEK_SET;
            all.l_start = kMarkerBase;
            all.l_len = 6;
            fcntl(fd, F_OFD_SETLK, &all);
            return ERROR_SHARING_VIOLATION;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace standin::share
