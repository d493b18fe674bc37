#include "platform/crypt/dpapi_keys.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi.h"
#include "platform/win32/identity.h"
#include "platform/win32/root.h"

namespace standin::dpapi {
namespace {

bool ReadKey(const std::string& path, Key& key) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < key.size()) {
        ssize_t n = read(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    unsigned char extra = 0;
    const bool exact = done == key.size() && read(fd, &extra, 1) == 0;
    close(fd);
    if (!exact) WipeMemory(key.data(), key.size());
    return exact;
}

// Written whole under a temporary name, then linked into place: a reader never sees half a key, and of two
// processes racing, the second link fails with EEXIST and that process reads the first one's key.
bool CreateKey(const std::string& path, mode_t mode) {
    Key key{};
    if (!KernelRandom(key.data(), key.size())) return false;
    const std::string temporary = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(gettid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        WipeMemory(key.data(), key.size());
        return false;
    }
    fchmod(fd, mode);  // whatever the umask
    const bool written = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    close(fd);
    WipeMemory(key.data(), key.size());
    const bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
    const bool lostRace = written && !linked && errno == EEXIST;
    unlink(temporary.c_str());
    return linked || lostRace;
}

std::optional<Key> LoadOrCreate(const std::string& path, mode_t mode) {
    Key key{};
    if (ReadKey(path, key)) return key;
    if (CreateKey(path, mode) && ReadKey(path, key)) return key;
    std::fprintf(stderr, "crypt: cannot create or read the data-protection key %s\n", path.c_str());
    return std::nullopt;
}

}  // namespace

bool KernelRandom(unsigned char* out, size_t size) {
    while (size > 0) {
        ssize_t n = getrandom(out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<Key> KeyOf(Scope scope) {
    if (scope == Scope::Machine) return LoadOrCreate(DpapiMachineKeyPath(), 0644);  // every local account
    const std::string sid = identity::CanonicalSid(identity::ThreadSid());
    if (sid.empty()) return std::nullopt;
    return LoadOrCreate(DpapiUserKeyPath(sid), 0600);  // its owner alone
}

}  // namespace standin::dpapi

namespace standin {

std::string DpapiMachineKeyPath() { return RootPath("crypt/dpapi/machine.key", true); }

std::string DpapiUserKeyPath(const std::string& sid) {
    // The canonical SID text holds only "S", digits and "-", so it is a safe file name.
    return RootPath("crypt/dpapi/users/" + identity::CanonicalSid(sid) + ".key", true);
}

}  // namespace standin
