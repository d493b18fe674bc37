// Looks into every heap block the program frees while a scan runs, and counts the blocks that still hold
// a sentinel text: a zeroing allocator must leave none.
#pragma once

#include <cstddef>

namespace freedscan {

void Begin(const void* sentinel, size_t length);
// The count of freed blocks that held the sentinel since Begin.
int End();

}  // namespace freedscan
