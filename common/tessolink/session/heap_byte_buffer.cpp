// The wide-to-narrow scratch buffer of memory_wipe.h, on its own so that code which needs only the
// buffer does not bring in the rest of the wiping helpers.
#include <new>

#include "common/tessolink/session/memory_wipe.h"
#include "platform/crt/wipe_memory.h"

void HeapByteBuffer::Init() {
    data = nullptr;
    size = 0;
}

BYTE* HeapByteBuffer::Alloc(int bytes) {
    Free();
    if (bytes < 1) return nullptr;
    data = new (std::nothrow) BYTE[static_cast<size_t>(bytes)]();
    size = data != nullptr ? bytes : 0;
    return data;
}

void HeapByteBuffer::Free() {
    if (data != nullptr) {
        standin::WipeMemory(data, static_cast<size_t>(size));
        delete[] data;
    }
    Init();
}
