/*
 * Overwrites secrets in strings, on the stack and in freed heap memory. The string wipes zero the
 * buffer before emptying it, because emptying first would lose the length to clear. The scrubbers
 * instead claim memory that earlier code gave back, and return sums read from it.
 */
#include "common/tessolink/session/memory_wipe.h"

#include <cstdlib>
#include <vector>

#include "platform/crt/wipe_memory.h"

void WipeStdString(std::string& text) {
    if (text.capacity() > 1) standin::WipeMemory(text.data(), text.capacity());
    text.clear();
}

void WipeCString(CString& text) {
    if (!text.IsEmpty()) standin::WipeMemory(text.GetBuffer(), static_cast<size_t>(text.GetLength()) * sizeof(WCHAR));
    text.Empty();
}

__attribute__((noinline)) int ScrubStack64K() {
    unsigned char frame[65536];
    standin::WipeMemory(frame, sizeof frame);
    const volatile unsigned char* zeroed = frame;
    return zeroed[0] + zeroed[sizeof frame / 2] + zeroed[sizeof frame - 1];
}

int ScrubHeapBlocks(unsigned size) {
    if (size < 16) return 0;
    constexpr int kBlocks = 2048;
    std::vector<unsigned char*> blocks(kBlocks, nullptr);
    int sum = 0;
    // All blocks are held until the loop is done, 16 MB for size 8192. Freed one by one, malloc
    // could return the same block each time.
    for (int i = 0; i < kBlocks; ++i) {
        blocks[static_cast<size_t>(i)] = static_cast<unsigned char*>(std::malloc(size));
        if (blocks[static_cast<size_t>(i)] == nullptr) continue;
        standin::WipeMemory(blocks[static_cast<size_t>(i)], size);
        sum += i + blocks[static_cast<size_t>(i)][size - 1];
    }
    for (unsigned char* block : blocks) std::free(block);
    return sum;
}

int ScrubFreedMemory() {
    int sum = 0;
    for (unsigned size : {32u, 64u, 128u, 512u, 1024u, 2048u, 4096u, 8192u}) sum += ScrubHeapBlocks(size);
    return sum + ScrubStack64K();
}
