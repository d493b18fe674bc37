#include "platform/win32/memory_probe.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr size_t kProbeChunk = 4096;

bool Readable(uintptr_t address, size_t length) {
    // Only ever written, by the kernel: the copy is the probe, its bytes are never looked at.
    char scratch[kProbeChunk];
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

// The range as addresses; false when it is null or wraps.
bool Range(const void* pointer, UINT_PTR size, uintptr_t& start) {
    start = reinterpret_cast<uintptr_t>(pointer);
    return pointer != nullptr && start + size >= start;
}

}  // namespace

extern "C" BOOL IsBadReadPtr(const void* pointer, UINT_PTR size) {
    if (size == 0) return FALSE;
    uintptr_t start = 0;
    return Range(pointer, size, start) && Readable(start, size) ? FALSE : TRUE;
}

extern "C" BOOL IsBadWritePtr(LPVOID pointer, UINT_PTR size) {
    if (size == 0) return FALSE;
    uintptr_t start = 0;
    return Range(pointer, size, start) && Writable(start, start + size) ? FALSE : TRUE;
}
