// CRegistry::IsValidBuffer: whether a range of this process's memory can be read or written, asked of the
// kernel rather than by touching it, so a bad pointer is an answer and not a crash.
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "common/tessolink/config/c_registry.h"

namespace {

constexpr size_t kProbeChunk = 4096;

bool Readable(const void* pointer, size_t length) {
    // Only ever written, by the kernel: the copy is the probe, its bytes are never looked at.
    char scratch[kProbeChunk];
    auto address = reinterpret_cast<uintptr_t>(pointer);
    while (length > 0) {
        const size_t chunk = length < kProbeChunk ? length : kProbeChunk;
        // cppcheck-suppress legacyUninitvar ; a destination buffer, filled by process_vm_readv
        iovec local{scratch, chunk};
        iovec remote{reinterpret_cast<void*>(address), chunk};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(chunk)) return false;
        address += chunk;
        length -= chunk;
    }
    return true;
}

// Every byte of [start, end) lies in a writable mapping of /proc/self/maps (which lists them in order).
bool Writable(uintptr_t start, uintptr_t end) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (start < end && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        const size_t dash = range.find('-');
        if (dash == std::string::npos || permissions.size() < 2) continue;
        const uintptr_t low = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t high = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (high <= start) continue;
        if (low > start || permissions[1] != 'w') return false;
        start = high;
    }
    return start >= end;
}

}  // namespace

int CRegistry::IsValidBuffer(const void* pointer, size_t length, int write) {
    if (pointer == nullptr) return 0;
    if (length == 0) return 1;
    const auto start = reinterpret_cast<uintptr_t>(pointer);
    if (start + length < start) return 0;
    if (write) return Writable(start, start + length) ? 1 : 0;
    return Readable(pointer, length) ? 1 : 0;
}
