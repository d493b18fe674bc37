/*
 * One template sizes, allocates and fills the block for both the vector and the set overload, in
 * the container's own order.
 */
#include "common/tessolink/runtime/multi_sz.h"

#include <algorithm>
#include <cstdlib>

namespace {

template <class Container>
char16_t* Build(const Container& items, size_t* sizeBytes) {
    // For "ab" and "c" this gives 2 + 3 + 2 = 7 units, 14 bytes.
    size_t units = items.empty() ? 1 : 2;
    for (const std::u16string& item : items) units += item.size() + 1;
    auto* block = static_cast<char16_t*>(std::calloc(units, sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    char16_t* at = block;
    // The + 1 steps over a zero that calloc left, which becomes the text's NUL.
    for (const std::u16string& item : items) at = std::copy(item.begin(), item.end(), at) + 1;
    if (sizeBytes != nullptr) *sizeBytes = units * sizeof(char16_t);
    return block;
}

}  // namespace

char16_t* BuildMultiSzW(const std::vector<std::u16string>& items, size_t* sizeBytes) { return Build(items, sizeBytes); }
char16_t* BuildMultiSzW(const std::set<std::u16string>& items, size_t* sizeBytes) { return Build(items, sizeBytes); }
