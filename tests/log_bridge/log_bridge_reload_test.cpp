/*
 * Checks what a reload changes and what it leaves alone: the severity is copied from a fresh
 * logger handle, the registry switches are read again, and the live handle stays. A test sets the
 * severity for new handles, loads the bridge, changes the setting and reloads, because neither
 * kind of change is seen before that. The remaining tests cover the report sent to the debugger,
 * the two level scales and the writing of log_level_gui.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/errors.h"
#include "platform/win32/library_loader.h"
#include "tests/log_bridge/log_bridge_fixture.h"

namespace {

std::vector<std::string> Debugger() { return standin::debug_output::Captured(); }

TEST(LogReload, RefreshesTheLiveHandleFromAFreshOne) {
    standin::utilsdll::SetNewHandleSeverity(3);
    ASSERT_EQ(SslvpnLogInit(), 1);
    SslvpnLog(kSslvpnLogInfo, "dropped at 3");
    EXPECT_TRUE(standin::utilsdll::LoggedLines().empty());

    // This affects only handles made from now on; the live one stays at 3 until the reload copies
    // the 6.
    standin::utilsdll::SetNewHandleSeverity(6);
    EXPECT_EQ(DoReloadApplicationLogLevel(), 0);
    EXPECT_EQ(GetSuiteLogSeverity(), 6u);
    EXPECT_EQ(standin::utilsdll::LiveLoggerHandles(), 1u) << "the fresh handle is released";
    // The one release is that of the fresh handle.
    EXPECT_EQ(standin::utilsdll::LoggerDeinitializations(), 1);
    SslvpnLog(kSslvpnLogInfo, "kept at 6");
    const auto lines = standin::utilsdll::LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].handleLive) << "the live handle is never replaced";
}

TEST(LogReload, NoFreshHandleGivesMinus3AndKeepsTheSeverity) {
    standin::utilsdll::SetNewHandleSeverity(4);
    ASSERT_EQ(SslvpnLogInit(), 1);
    // Fails only the fresh handle, as the live one already exists, so the severity of 4 survives.
    standin::utilsdll::FailLoggerInitialize(true);
    EXPECT_EQ(DoReloadApplicationLogLevel(), -3);
    EXPECT_EQ(GetSuiteLogSeverity(), 4u);
}

TEST(LogReload, WithoutTheSuiteLibraryReportsMinus1AndSeverity0) {
    standin::loader::FailLoadOf("utilsdll");
    // With SV.debug on, the report is written even though the reload itself fails.
    bridgetest::SetSvDebug(1);
    ReloadLogLevelAndReport();
    EXPECT_TRUE(SslvpnSvDebugOn());
    EXPECT_EQ(Debugger(), (std::vector<std::string>{"*** SV.debug = 1 ***\n",
                                                    "DoReloadApplicationLogLevel() = -1, KvcLogLevel=0\n"}));
}

TEST(LogReload, ReportsOnlyWhenSvDebugIsOn) {
    standin::utilsdll::SetNewHandleSeverity(7);
    ReloadLogLevelAndReport();
    EXPECT_FALSE(SslvpnSvDebugOn());
    EXPECT_TRUE(Debugger().empty());
    // Any nonzero value shown here turns the switch on, and the report prints it as 1, not as the
    // stored 5.
    bridgetest::SetSvDebug(5);
    ReloadLogLevelAndReport();
    EXPECT_EQ(Debugger(), (std::vector<std::string>{"*** SV.debug = 1 ***\n",
                                                    "DoReloadApplicationLogLevel() = 0, KvcLogLevel=7\n"}));
    SvDebugPrintW(u"wide report");
    EXPECT_EQ(Debugger().back(), "wide report");
    bridgetest::SetSvDebug(0);
    ReloadLogLevelAndReport();
    SvDebugPrintA("not shown");
    // Two report lines and the wide one make three; the reload and the print after switching off
    // add none.
    EXPECT_EQ(Debugger().size(), 3u);
}

TEST(LogReload, ReadsTheSwitchesAgain) {
    ASSERT_EQ(SslvpnLogInit(), 1);
    EXPECT_EQ(SslvpnDebugViewSwitch(), 0u);
    bridgetest::SetDebugView(2);
    bridgetest::WriteMachineDword(bridgetest::kSslvpnKey, "log_level_gui", 2);
    // The load has already set log_level_gui to 0, which counts as read, so this call leaves both
    // switches as they were.
    SslvpnLogReadRegistry();
    EXPECT_EQ(SslvpnDebugViewSwitch(), 0u) << "read only while log_level_gui is unread";
    ASSERT_EQ(DoReloadApplicationLogLevel(), 0);
    EXPECT_EQ(SslvpnDebugViewSwitch(), 2u);
    EXPECT_EQ(SslvpnLogLevelGui(), 2);
}

// The scales are not exact inverses: level 4 becomes severity 4, which maps back to level 3, while
// 5 goes to 7 and back to 5. Severities 4 to 6 share level 3, and out-of-range input lands on the
// top value.
TEST(LogLevels, MapsBetweenTheTwoScales) {
    const DWORD toSeverity[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 4}, {5, 7}, {6, 100}, {99, 100}, {0xFFFFFFFF, 100}};
    for (const auto& row : toSeverity) EXPECT_EQ(LogLevelToSeverity(row[0]), row[1]) << row[0];
    const DWORD toLevel[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 5}, {8, 6}, {1000, 6}};
    for (const auto& row : toLevel) EXPECT_EQ(SeverityToLogLevel(row[0]), row[1]) << row[0];
}

TEST(LogLevels, TableRowsAndOutOfRangeLevels) {
    EXPECT_EQ(SslvpnLogLevelInfoOf(-1), nullptr);
    EXPECT_EQ(SslvpnLogLevelInfoOf(4), nullptr);
    ASSERT_NE(SslvpnLogLevelInfoOf(kSslvpnLogInfo), nullptr);
    EXPECT_EQ(SslvpnLogLevelInfoOf(kSslvpnLogInfo)->traceBit, 0x1u);
    EXPECT_EQ(SslvpnLogLevelInfoOf(kSslvpnLogDebug)->traceBit, 0x2u);
    EXPECT_EQ(SslvpnLogLevelInfoOf(kSslvpnLogWarning)->traceBit, 0x4u);
    EXPECT_EQ(SslvpnLogLevelInfoOf(kSslvpnLogError)->traceBit, 0x8u);
}

TEST(LogLevelGui, WritesTheMappedLevelAndDeletesItForZero) {
    // HKLM takes writes from administrators only, so the writer runs as one.
    const int cases[][2] = {{-3, -1}, {0, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 3}, {42, 3}};
    // Each pair is the argument and the value left in the registry, with -1 for a deleted one.
    // From 2 upwards the stored level is the argument less 2, capped at 3: 4 gives 2 and 42 gives
    // 3.
    for (const auto& c : cases) {
        // The 77 is put back for each case, so that a deletion or an overwrite can be told from a
        // call that did nothing.
        bridgetest::WriteMachineDword(bridgetest::kSslvpnKey, "log_level_gui", 77);
        {
            bridgetest::AsAdministrator admin;
            EXPECT_EQ(SetLogLevelGui(c[0]), ERROR_SUCCESS) << c[0];
        }
        EXPECT_EQ(bridgetest::ReadMachineDword(bridgetest::kSslvpnKey, "log_level_gui"), c[1]) << c[0];
        // After a deletion the level in memory is 0, the same as for a switch that was never set.
        EXPECT_EQ(SslvpnLogLevelGui(), c[1] < 0 ? 0 : c[1]) << c[0];
    }
}

}  // namespace
