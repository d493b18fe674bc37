// A REG_MULTI_SZ-style block from a list of texts: each text followed by its NUL, then one more NUL and
// a final NUL (a single NUL for an empty list), in one calloc'd block the caller frees with free().
// The block's size in bytes goes to `sizeBytes` when it is given. Null only when memory runs out.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

char16_t* BuildMultiSzW(const std::vector<std::u16string>& items, size_t* sizeBytes = nullptr);
char16_t* BuildMultiSzW(const std::set<std::u16string>& items, size_t* sizeBytes = nullptr);
