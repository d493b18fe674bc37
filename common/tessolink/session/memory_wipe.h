// The engine's scratch buffer and the helpers that clear secrets out of memory.
//
// Every wipe goes through standin::WipeMemory, which the compiler may not drop as a dead store.
#pragma once

#include <string>

#include "common/tessolink/runtime/export.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// A heap buffer for wide-to-narrow copies. Alloc(n) gives back any buffer it holds and returns n new
// zero-filled bytes (callers ask for the character count plus one, so the copy stays terminated); a
// pointer it returned is valid until the next Alloc or Free. Every buffer is zeroed before it is freed,
// also when the owning scope is left by an exception.
struct TESSOLINK_API HeapByteBuffer {
    BYTE* data = nullptr;
    int size = 0;

    HeapByteBuffer() = default;
    ~HeapByteBuffer() { Free(); }
    HeapByteBuffer(const HeapByteBuffer&) = delete;
    HeapByteBuffer& operator=(const HeapByteBuffer&) = delete;

    // Forgets the buffer without freeing it: for a buffer that was never set up.
    void Init();
    // Null for a size below 1 or when no memory is left (the old buffer is gone either way).
    BYTE* Alloc(int bytes);
    void Free();
};

// Zeroes the string's whole reserved buffer, then empties it.
TESSOLINK_API void WipeStdString(std::string& text);
// Zeroes the string's characters (two bytes each), then empties it.
TESSOLINK_API void WipeCString(CString& text);

// Zeroes 64 KB of its own stack frame, where the login's temporaries lay; the sum of three of the zeroed
// bytes, so that the work cannot be dropped.
TESSOLINK_API int ScrubStack64K();
// For a size of 16 or more: takes 2048 blocks of that size from the heap, zeroes each one obtained and
// frees them all, so that freed blocks that held secrets are overwritten; a sum over the blocks' indexes
// and one byte of each. 0 for smaller sizes.
TESSOLINK_API int ScrubHeapBlocks(unsigned size);
// ScrubHeapBlocks for 32, 64, 128, 512, 1024, 2048, 4096 and 8192 bytes, then ScrubStack64K.
TESSOLINK_API int ScrubFreedMemory();
