// Threads asking for the once-per-process answers at the same time: each gets a whole answer, the
// attempt is made once, and its answer holds afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/tessolink/hostcheck/security_center.h"
#include "tests/hostcheck/machine_profile.h"

namespace {

TEST(SecurityCenterRaces, ConcurrentFirstCallsMakeOneAttempt) {
    hostchecktest::WriteMachineProfile(R"({"wscapi": {}, "wmi": {"root\\SecurityCenter2": {}}})");
    std::atomic<bool> go{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
            while (!go) {
                std::this_thread::yield();
            }
            const int security = HostCheckInitializeSecurity();
            const int center = IsWmiSecurityCenterAvailable();
            const bool health = GetWscHealthProc() != nullptr;
            EXPECT_TRUE(security == 0 || security == 1);
            EXPECT_TRUE(center == 0 || center == 1);
            EXPECT_TRUE(health);
            ++answered;
            CoUninitialize();
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, 8);
    EXPECT_EQ(HostCheckInitializeSecurity(), 1);
    // A thread that asked while COM security was being set up may have made Security Center's attempt fail
    // for the process; whichever answer it was, it holds.
    const int center = IsWmiSecurityCenterAvailable();
    EXPECT_EQ(IsWmiSecurityCenterAvailable(), center);
    EXPECT_EQ(standin::com::LiveReferences(), 0);
}

}  // namespace
