// The COM task allocator: CoTaskMemAlloc and CoTaskMemFree (blocks handed across an interface, such as
// SHGetKnownFolderPath's result). The C heap backs it; CoTaskMemFree(null) does nothing.
#pragma once

#include "platform/win32/types.h"

extern "C" {
LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);
}
