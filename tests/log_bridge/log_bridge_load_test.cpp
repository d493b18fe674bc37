// A suite library whose logger is incomplete or refuses a handle leaves the bridge with the trace alone.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "common/tessolink/runtime/vpn_state_log.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/debug_output.h"
#include "tests/log_bridge/log_bridge_fixture.h"

namespace {

// The order matters: the test expects the lookups to be a prefix of this list. The entries also
// serve as test names, so they may hold only letters, digits and underscores.
const std::vector<std::string> kLookupOrder = {"log_initialize", "log_SSLVPN_V",    "Log",
                                               "log_debug_fmt",  "log_info_fmt",    "log_warning_fmt",
                                               "log_error_fmt",  "log_deinitialize"};

class MissingEntryPoint : public testing::TestWithParam<std::string> {};

TEST_P(MissingEntryPoint, EndsTheLoadForGood) {
    const std::string missing = GetParam();
    // The access and DebugView must be in place before the first log call, since that call
    // triggers the load.
    bridgetest::InstallCountingAccess(missing);
    bridgetest::SetDebugView(2);
    bridgetest::OpenTrace(0x1FF);
    SslvpnLog(kSslvpnLogError, "without %s", missing.c_str());
    // A second call gives the bridge a chance to retry; the single load attempt below shows that
    // it does not.
    SslvpnLog(kSslvpnLogError, "again");

    EXPECT_TRUE(bridgetest::TraceHas(510, "  error", "without " + missing));
    EXPECT_EQ(SslvpnLogInit(), 0);
    EXPECT_EQ(bridgetest::LoadAttempts(), 1);
    // The expected lookups run up to and including the missing name: for "Log" they are
    // log_initialize, log_SSLVPN_V and Log.
    const auto at = std::find(kLookupOrder.begin(), kLookupOrder.end(), missing);
    EXPECT_EQ(bridgetest::LookedUp(), std::vector<std::string>(kLookupOrder.begin(), at + 1))
        << "looked up in order, none after the missing one, and never again";
    EXPECT_TRUE(standin::utilsdll::LoggerInitializations().empty());
    EXPECT_TRUE(standin::utilsdll::LoggedLines().empty());
    // DebugView 2 would send lines to the debugger as well, but a load that ended early leaves
    // that sink silent too.
    EXPECT_TRUE(standin::debug_output::Captured().empty());
    EXPECT_EQ(DoReloadApplicationLogLevel(), -1);
}

INSTANTIATE_TEST_SUITE_P(EachOfTheEight, MissingEntryPoint, testing::ValuesIn(kLookupOrder),
                         [](const testing::TestParamInfo<std::string>& entry) { return entry.param; });

// Here all entry points are found and log_initialize itself gives no handle. The failure is lifted
// before the second line, so only the remembered result can keep the logger away. The refused call
// is still recorded, hence one initialization.
TEST(SuiteLoggerLoad, ANullHandleEndsTheLoadForGood) {
    standin::utilsdll::FailLoggerInitialize(true);
    bridgetest::SetDebugView(2);
    bridgetest::OpenTrace(0x1FF);
    SslvpnLog(kSslvpnLogInfo, "no handle");
    standin::utilsdll::FailLoggerInitialize(false);
    SslvpnLog(kSslvpnLogInfo, "still no handle");
    EXPECT_TRUE(bridgetest::TraceHas(504, "   info", "no handle"));
    EXPECT_EQ(SslvpnLogInit(), 0);
    EXPECT_EQ(standin::utilsdll::LoggerInitializations().size(), 1u);
    EXPECT_TRUE(standin::utilsdll::LoggedLines().empty());
    EXPECT_TRUE(standin::debug_output::Captured().empty());
}

TEST(SuiteLoggerLoad, TheFirstLoadReadsTheSwitches) {
    bridgetest::SetDebugView(1);
    bridgetest::WriteMachineDword(bridgetest::kSslvpnKey, "log_level_gui", 3);
    // -1 stands for a level not read yet; the load replaces it with the registry's 3.
    EXPECT_EQ(SslvpnLogLevelGui(), -1);
    ASSERT_EQ(SslvpnLogInit(), 1);
    EXPECT_EQ(SslvpnDebugViewSwitch(), 1u);
    EXPECT_EQ(SslvpnLogLevelGui(), 3);
    EXPECT_FALSE(SslvpnSvDebugOn()) << "SV.debug waits for a reload";
}

// After a load an absent log_level_gui reads as 0, which is distinct from the -1 before it.
TEST(SuiteLoggerLoad, MissingSwitchesCountAsZero) {
    ASSERT_EQ(SslvpnLogInit(), 1);
    EXPECT_EQ(SslvpnDebugViewSwitch(), 0u);
    EXPECT_EQ(SslvpnLogLevelGui(), 0);
}

}  // namespace
