// First callers on several threads at once: the process-wide caches may be filled twice, never torn.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/tessolink/config/product_detection.h"
#include "tests/product_detection/installer_fixture.h"

namespace {

TEST(DetectionCacheRace, FirstCallersAgreeOnTheEditionAndTheMonitorFeature) {
    // The data is complete before the first thread starts and isn't changed while they run.
    ASSERT_TRUE(installer_fixture::Install(
        {{.code = "{70BF7717-7EE0-4B38-8AB9-60AE1192CB86}"},
         {.code = "{55555555-5555-5555-5555-555555555555}", .upgradeCode = "{3D4862D9-4DF7-4DE1-9B5C-D34C960ECDAD}"},
         {.code = "{11111111-1111-1111-1111-111111111111}", .upgradeCode = "{3F5593C1-6B52-49D7-9C38-C390AD928BB0}",
          .features = {{"Feature_KesvaMonitor", 3}}}}));
    constexpr int kThreads = 8;
    std::vector<DWORD> editions(kThreads);
    std::vector<int> monitors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop variable moves on. Each thread writes
        // only its own elements, so the vectors need no lock.
        threads.emplace_back([&, i] {
            // Early rounds may race to fill the caches, later ones read them; only the last
            // round's answers are kept for checking.
            for (int round = 0; round < 20; ++round) {
                editions[i] = GetInstalledEdition();
                monitors[i] = IsMonitorFeatureInstalled();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        // Edition 9 comes from the first product's code; the other two products serve the monitor
        // check.
        EXPECT_EQ(editions[i], 9u);
        EXPECT_EQ(monitors[i], 1);
    }
}

}  // namespace
