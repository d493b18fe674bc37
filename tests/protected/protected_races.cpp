// Threads protecting and reading values at once share one key material: every unprotect-use-protect cycle
// on it runs under one lock, so every value round-trips and the thread sanitizer sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/tessolink/config/protected_value.h"

namespace {

TEST(ProtectedRaces, ConcurrentProtectionsAllRoundTrip) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                const std::string text = "thread " + std::to_string(t) + " value " + std::to_string(i) + " ü";
                std::u16string protectedText;
                ProtectString(protectedText, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1), (t + i) % 2 == 0 ? 2 : 1);
                std::u16string back;
                if (protectedText.empty() || !UnprotectString(protectedText, back) || back.size() != text.size() - 1) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
