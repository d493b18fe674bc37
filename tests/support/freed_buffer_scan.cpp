/*
 * Replaces the global new and delete operators so that a block freed through plain or sized delete
 * is searched for a sentinel before it returns to malloc. Begin stores the sentinel and resets the
 * count before it turns scanning on; End turns it off and returns the count. The state is global,
 * so scans cannot overlap.
 */
#include "tests/support/freed_buffer_scan.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace freedscan {
namespace {

std::atomic<bool> scanning{false};
const void* watched = nullptr;
size_t watchedLength = 0;
std::atomic<int> found{0};

void Inspect(void* block) {
    if (block == nullptr || !scanning.load()) return;
    // The usable size can exceed the requested one, so leftover bytes behind the requested part
    // are searched too.
    size_t size = malloc_usable_size(block);
    if (watchedLength > 0 && size >= watchedLength && memmem(block, size, watched, watchedLength) != nullptr) {
        found.fetch_add(1);
    }
}

void* Allocate(size_t size) {
    // malloc(0) may return null, which would wrongly throw here.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

// Keeps the pointer, not a copy: the sentinel must stay valid until End.
void Begin(const void* sentinel, size_t length) {
    watched = sentinel;
    watchedLength = length;
    found = 0;
    scanning = true;
}

int End() {
    scanning = false;
    return found.load();
}

}  // namespace freedscan

void* operator new(size_t size) { return freedscan::Allocate(size); }
void* operator new[](size_t size) { return freedscan::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept {
    freedscan::Inspect(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    freedscan::Inspect(block);
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    freedscan::Inspect(block);
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    freedscan::Inspect(block);
    std::free(block);
}
