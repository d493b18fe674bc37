/*
 * Checks that _msize reports at least the size asked of malloc, that the whole reported size can
 * be written, and that null yields the largest size_t with errno set to EINVAL.
 */
#include "platform/crt/heap_size.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

TEST(CrtHeapSize, CoversTheWholeBlockAndRefusesNull) {
    for (size_t asked : {size_t{1}, size_t{24}, size_t{4096}}) {
        auto* block = static_cast<unsigned char*>(std::malloc(asked));
        ASSERT_NE(block, nullptr);
        const size_t size = _msize(block);
        EXPECT_GE(size, asked);
        std::memset(block, 0, size);  // every byte reported belongs to the block
        std::free(block);
    }
    errno = 0;
    EXPECT_EQ(_msize(nullptr), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
