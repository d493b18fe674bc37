// The VPN library's status table: what one process stores every process of the root reads, the
// connection lock keeps writers of one process apart, and a thread may take it again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/suite/kesvavpndll/kesvavpndll.h"
#include "platform/suite/kesvavpndll/test_control.h"
#include "tests/support/test_environment.h"

namespace {

namespace vpn = standin::kesvavpndll;

constexpr const char* kChildVariable = "TESSOLINK_TEST_VPN_CHILD";

TEST(VpnStatusTable, WhatOneProcessStoresAnotherReads) {
    ASSERT_EQ(VpnConnInfo_SetCurrentSSLVPNStatusCode(3, 42), 1);
    ASSERT_EQ(testenv::RunThisProgramAgain("VpnStatusTableChild.StoresWhatItWasTold", kChildVariable, "1"), 0);
    EXPECT_EQ(vpn::CurrentStatusCode(3), 42u);
    EXPECT_EQ(vpn::CurrentStatusCode(4), 98u) << "stored by the child";
    EXPECT_FALSE(vpn::CurrentStatusCode(5).has_value());
}

TEST(VpnStatusTableChild, StoresWhatItWasTold) {
    if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by the test above";
    ASSERT_EQ(vpn::CurrentStatusCode(3), 42u);
    ASSERT_EQ(VpnConn_Lock(), 1);
    ASSERT_EQ(VpnConnInfo_SetCurrentSSLVPNStatusCode(4, 98), 1);
    VpnConn_Unlock();
}

TEST(VpnStatusTable, TheLockIsReentrantAndKeepsOtherThreadsOut) {
    ASSERT_EQ(VpnConn_Lock(), 1);
    ASSERT_EQ(VpnConn_Lock(), 1);
    std::atomic<bool> stored{false};
    std::thread other([&] {
        VpnConnInfo_SetCurrentSSLVPNStatusCode(1, 20);  // takes the lock for its change
        stored = true;
    });
    VpnConn_Unlock();
    ASSERT_EQ(VpnConnInfo_SetCurrentSSLVPNStatusCode(1, 10), 1);
    EXPECT_FALSE(stored) << "still held once";
    VpnConn_Unlock();
    other.join();
    EXPECT_EQ(vpn::CurrentStatusCode(1), 20u) << "the other thread's change came after the lock was let go";
    VpnConn_Unlock();  // one too many: nothing happens

    const std::vector<vpn::Call> calls = vpn::Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].function, "VpnConn_Lock");
    EXPECT_TRUE(calls[1].locked);
}

}  // namespace
