/*
 * Checks that IsBadReadPtr and IsBadWritePtr judge a memory range by the protection of its pages.
 * Three adjacent pages with falling rights are mapped, and a table of ranges inside and across
 * them gives the expected answer of both functions. A range is bad as soon as one of its bytes
 * lacks the right asked for.
 */
#include "platform/win32/memory_probe.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

namespace {

// A mapping readable and writable in its first page, read-only in the second and closed in the third.
TEST(MemoryProbe, AnswersFromTheMappingsWithoutTouchingThem) {
    constexpr size_t kPage = 4096;
    auto* pages = static_cast<char*>(mmap(nullptr, 3 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // The rights are lowered page by page within one mapping, so that the pages stay neighbours
    // and a range can cross from one into the next.
    ASSERT_EQ(mprotect(pages + kPage, kPage, PROT_READ), 0);
    ASSERT_EQ(mprotect(pages + 2 * kPage, kPage, PROT_NONE), 0);
    struct Case {
        const char* what;
        char* pointer;
        size_t size;
        BOOL badRead;
        BOOL badWrite;
    };
    const Case cases[] = {
        {"writable page", pages, kPage, FALSE, FALSE},
        {"into the read-only page", pages + kPage - 8, 16, FALSE, TRUE},
        {"read-only page", pages + kPage, kPage, FALSE, TRUE},
        {"into the closed page", pages + 2 * kPage - 8, 16, TRUE, TRUE},
        {"closed page", pages + 2 * kPage, 1, TRUE, TRUE},
        {"nothing of a closed page", pages + 2 * kPage, 0, FALSE, FALSE},
        {"null", nullptr, 4, TRUE, TRUE},
        {"null and nothing", nullptr, 0, FALSE, FALSE},
        {"wraps around", pages, SIZE_MAX, TRUE, TRUE},
    };
    // The ranges that start 8 bytes before a border and are 16 long have half their bytes on each
    // side, so the stricter page decides. A size of 0 is never bad, not even for null, and a size
    // that runs past the end of the address space always is.
    for (const Case& c : cases) {
        EXPECT_EQ(IsBadReadPtr(c.pointer, c.size), c.badRead) << c.what;
        EXPECT_EQ(IsBadWritePtr(c.pointer, c.size), c.badWrite) << c.what;
    }
    munmap(pages, 3 * kPage);
}

}  // namespace
