/*
 * Forwards to the C heap and raises a zero size to one byte, so null signals failure.
 */
#include "platform/win32/task_memory.h"

#include <cstdlib>

extern "C" LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

extern "C" LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) { return std::realloc(block, size == 0 ? 1 : size); }

extern "C" void CoTaskMemFree(LPVOID block) { std::free(block); }
