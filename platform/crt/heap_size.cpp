/*
 * Maps _msize onto malloc_usable_size, which gives 0 for null, so null is answered beforehand.
 */
#include "platform/crt/heap_size.h"

#include <malloc.h>

#include <cerrno>

extern "C" size_t _msize(void* block) {
    if (block == nullptr) {
        errno = EINVAL;
        return static_cast<size_t>(-1);
    }
    return malloc_usable_size(block);
}
