/*
 * Publishes a file in one step and reads one back with a strict length check. The writer fills and
 * syncs a temporary file, then hard-links it to the final name; the reader accepts a file only if
 * it ends exactly where the caller's buffer does. Both loop over partial transfers and retry calls
 * that a signal interrupted.
 */
#include "platform/win32/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/crt/wipe_memory.h"

namespace standin {
namespace {

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// write may take only part of the data: if 60 of 100 bytes are accepted, the next pass sends the
// other 40.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CreateFileOnce(const std::string& path, const void* data, size_t size, mode_t mode, std::string* problem) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (problem != nullptr) *problem = ErrnoText("cannot create a temporary file for", path);
        return false;
    }
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, static_cast<const unsigned char*>(data), size) &&
                   fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    if (!written) {
        if (problem != nullptr) *problem = ErrnoText("cannot write", temporary);
        unlink(temporary.c_str());
        return false;
    }
    // Unlike rename, link never replaces an existing name, so a file that is already there keeps
    // its contents.
    const bool placed = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    if (!placed && problem != nullptr) *problem = ErrnoText("cannot create", path);
    unlink(temporary.c_str());
    return placed;
}

bool ReadExactFile(const std::string& path, void* out, size_t size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Asks for one byte too many: a 33-byte file read with size 32 yields it and is refused.
    unsigned char extra = 0;
    const bool exact = done == size && read(fd, &extra, 1) == 0;
    close(fd);
    if (!exact) WipeMemory(out, size);
    return exact;
}

}  // namespace standin
