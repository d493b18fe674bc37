// IsBadReadPtr and IsBadWritePtr: whether a range of this process's memory can be read or written.
//
// Reproduced: TRUE (bad) when any byte of the range cannot be read (or written), for a null pointer with a
// non-zero size and for a range that wraps around the address space; FALSE for a size of 0. The answer
// comes from the kernel rather than from touching the memory, so a bad range is an answer and never a
// fault: reading is probed with a copy the kernel makes, writing against the process's mappings and their
// permissions.
// Left out: guard pages (Windows turns the first touch of one into an exception; nothing here has them),
// and the race Windows has too: the answer can be stale as soon as another thread changes a mapping.
#pragma once

#include "platform/win32/types.h"

extern "C" {
BOOL IsBadReadPtr(const void* pointer, UINT_PTR size);
BOOL IsBadWritePtr(LPVOID pointer, UINT_PTR size);
}
