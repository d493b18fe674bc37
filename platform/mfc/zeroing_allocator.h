// An allocator that overwrites every buffer with zeros before it gives it back, so that text which held
// a password, a cookie or a login body does not linger in freed memory. A string that grows frees its
// old buffer through it too.
#pragma once

#include <cstddef>
#include <new>

#include "platform/crt/wipe_memory.h"

namespace standin {

template <class T>
struct ZeroingAllocator {
    using value_type = T;

    ZeroingAllocator() noexcept = default;
    template <class U>
    ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* memory, size_t n) noexcept {
        WipeMemory(memory, n * sizeof(T));
        ::operator delete(memory);
    }

    template <class U>
    bool operator==(const ZeroingAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace standin
