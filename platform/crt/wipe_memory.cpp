#include "platform/crt/wipe_memory.h"

#include <cstring>

namespace standin {

void WipeMemory(void* memory, size_t bytes) {
    if (memory != nullptr && bytes > 0) explicit_bzero(memory, bytes);
}

}  // namespace standin
