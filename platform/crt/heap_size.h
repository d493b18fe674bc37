// The run-time's _msize: the size of a block that malloc, calloc or realloc gave.
//
// Reproduced: a null block gives (size_t)-1 with errno EINVAL. The size is the block's usable size, which
// may exceed what was asked for (Windows reports the size asked for); every byte of it belongs to the
// block, so a caller that wipes _msize bytes never touches memory beyond it.
// Left out: blocks of the debug heap and of _aligned_malloc.
#pragma once

#include <cstddef>

extern "C" size_t _msize(void* block);
