// Engines of one process checking at the same time: the runs take turns on the kept Security Center
// connection, and each gets its whole string.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_cache.h"
#include "common/tessolink/hostcheck/security_product_policy.h"
#include "tests/hostcheck/machine_profile.h"

namespace {

TEST(HostStatusRaces, ConcurrentRunsShareTheConnectionInTurn) {
    hostchecktest::WriteMachineProfile(
        R"({"replaceMachineAdapters": true, "wscapi": {"health": {"4": 0}}, "wmi": {"root\\SecurityCenter2": )"
        R"({"classes": {"AntiVirusProduct": {"instances": [{"instanceGuid": "{B2}", "displayName": "Second AV", )"
        R"("productState": 4096}]}}}}})");
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(IsWmiSecurityCenterAvailable(), 1);  // decided once, before the engines start
    const char* document = R"(<HostCheck Version="1.0"><Policy Type="AntiVirus" Target="Second AV"/></HostCheck>)";
    std::atomic<bool> go{false};
    std::atomic<int> whole{0};
    std::vector<std::thread> engines;
    for (int i = 0; i < 4; ++i) {
        engines.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            for (int round = 0; round < 10; ++round) {
                if (i % 2 == 0) {
                    char* status = CheckHostXmlString(document);
                    if (status != nullptr && std::string(status) == "0100,10.0.19045") ++whole;
                    std::free(status);
                } else {
                    // A policy check outside a run keeps the connection for the next one.
                    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
                    HostCheckErrorBits bits = 0;
                    if (CheckAntiVirusPolicy("Second AV", "", &bits)) ++whole;
                    CoUninitialize();
                }
            }
        });
    }
    go = true;
    for (auto& engine : engines) engine.join();
    EXPECT_EQ(whole, 40);
    tessolink::hostcheck::ReleaseSecurityCenterCache();
    EXPECT_EQ(standin::com::LiveReferences(), 0);
    CoUninitialize();
}

}  // namespace
