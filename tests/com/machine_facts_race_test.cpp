/*
 * Four threads each add ten distinctly named adapters to the facts while a fifth keeps reading,
 * and the count after the joins shows whether an update was lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/com/machine_facts.h"

namespace facts = standin::facts;

// Writers serialise their read-modify-write, so concurrent writers lose no adapter and readers never see a
// half-written file.
TEST(MachineFactsRace, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 10;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([w] {
            for (int i = 0; i < kPerWriter; ++i) {
                EXPECT_TRUE(facts::SetAdapter({"a" + std::to_string(w) + "_" + std::to_string(i), "", 2, ""}));
            }
        });
    }
    threads.emplace_back([] {
        // These reads overlap the writes, so only the upper bound of 40 can be checked.
        for (int i = 0; i < 50; ++i) {
            EXPECT_LE(facts::FileAdapters().size(), static_cast<size_t>(kWriters * kPerWriter));
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    // Exactly 40 also needs a facts file that started without adapters.
    EXPECT_EQ(facts::FileAdapters().size(), static_cast<size_t>(kWriters * kPerWriter));
}
