// Overwriting memory that held a secret, in a way the compiler may not drop as a dead store.
#pragma once

#include <cstddef>

namespace standin {

void WipeMemory(void* memory, size_t bytes);

}  // namespace standin
