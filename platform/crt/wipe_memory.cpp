#include "platform/crt/wipe_memory.h"

#include <cstring>

namespace standin {
namespace {

// Called through a volatile pointer so the compiler cannot drop the stores as dead, and through memset
// itself so AddressSanitizer checks the range (it does not look inside explicit_bzero).
void* (*const volatile g_memset)(void*, int, size_t) = std::memset;

}  // namespace

void WipeMemory(void* memory, size_t bytes) {
    if (memory != nullptr && bytes > 0) g_memset(memory, 0, bytes);
}

}  // namespace standin
