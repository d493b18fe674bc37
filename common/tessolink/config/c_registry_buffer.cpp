// CRegistry::IsValidBuffer: whether a range of this process's memory can be read or written, asked of the
// system rather than by touching it, so a bad pointer is an answer and not a crash.
#include <cstdint>

#include "common/tessolink/config/c_registry.h"
#include "platform/win32/memory_probe.h"

int CRegistry::IsValidBuffer(const void* pointer, size_t length, int write) {
    if (pointer == nullptr) return 0;
    if (length == 0) return 1;
    const auto start = reinterpret_cast<uintptr_t>(pointer);
    if (start + length < start) return 0;
    const BOOL bad = write ? IsBadWritePtr(const_cast<void*>(pointer), length) : IsBadReadPtr(pointer, length);
    return bad ? 0 : 1;
}
