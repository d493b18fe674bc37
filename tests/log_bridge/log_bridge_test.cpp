/*
 * Follows one log call to its three possible sinks: the trace, the suite logger and the debugger.
 * Each has its own gate, namely the trace bits, the handle's severity and the DebugView switch,
 * and the tests vary one while the others are held open or left alone. Severity and DebugView are
 * taken in when the logger loads or reloads, so a test sets them before its first log call or
 * reloads afterwards. Trace lines are recognised by the source line number they carry, which
 * differs between narrow and wide calls.
 */
#include "common/tessolink/runtime/log_bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/runtime/log_levels.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/library_loader.h"
#include "tests/log_bridge/log_bridge_fixture.h"

namespace {

using bridgetest::TraceHas;
using bridgetest::TraceLines;
using standin::utilsdll::LoggedLines;

std::vector<std::string> Debugger() { return standin::debug_output::Captured(); }

TEST(LogBridge, DebugLinesReachTheTraceButNeverTheSuiteLogger) {
    // Severity 7 would admit debug lines, so the empty suite log below is not the work of the
    // filter.
    standin::utilsdll::SetNewHandleSeverity(7);
    bridgetest::OpenTrace(0x1FF);
    SslvpnLog(kSslvpnLogDebug, "debug line %d", 1);
    SslvpnLogW(kSslvpnLogDebug, u"wide debug line %d", 2);
    EXPECT_TRUE(TraceHas(501, "  debug", "debug line 1"));
    EXPECT_TRUE(TraceHas(562, "  debug", "wide debug line 2"));
    // Proves that the logger did load; without this, an empty suite log could also mean that there
    // was no logger.
    EXPECT_EQ(SslvpnLogInit(), 1);
    EXPECT_TRUE(LoggedLines().empty());
}

TEST(LogBridge, EachLevelGoesToItsSuiteFunctionAndTraceLine) {
    struct Case {
        int level;
        const char* function;
        const char* levelText;
        int narrowLine;
        int wideLine;
    };
    // Each wide line number is 61 above its narrow one, as in 510 and 571. The level texts are
    // padded on the left to seven characters, and the padding is part of the match.
    const Case cases[] = {
        {kSslvpnLogError, "log_error_fmt", "  error", 510, 571},
        {kSslvpnLogWarning, "log_warning_fmt", "warning", 507, 568},
        {kSslvpnLogInfo, "log_info_fmt", "   info", 504, 565},
    };
    standin::utilsdll::SetNewHandleSeverity(7);
    bridgetest::OpenTrace(0x1FF);
    for (const Case& c : cases) {
        // Drops the previous level's records, so exactly two lines, narrow then wide, belong to
        // this case.
        standin::utilsdll::ClearLoggerRecords();
        SslvpnLog(c.level, "narrow %s", c.function);
        SslvpnLogW(c.level, u"wide %d", c.level);
        EXPECT_TRUE(TraceHas(c.narrowLine, c.levelText, std::string("narrow ") + c.function)) << c.function;
        EXPECT_TRUE(TraceHas(c.wideLine, c.levelText, "wide " + std::to_string(c.level))) << c.function;
        const auto lines = LoggedLines();
        ASSERT_EQ(lines.size(), 2u) << c.function;
        for (const auto& line : lines) {
            EXPECT_EQ(line.function, c.function);
            // The finished message travels as an argument to a fixed format, so percent signs in
            // it are not interpreted a second time.
            EXPECT_EQ(line.format, u"%s");
            EXPECT_TRUE(line.handleLive);
        }
        // Building the digit this way works because the levels in the table are single digits, 0
        // to 3.
        EXPECT_EQ(lines[1].text, u"wide " + std::u16string(1, static_cast<char16_t>(u'0' + c.level)));
    }
}

TEST(LogBridge, TraceBitsDecideTheTraceLineAlone) {
    // Warning only (0x4): the bits are not in level order.
    bridgetest::OpenTrace(0x100 | 0x4);
    // One line per level: with only the warning bit set, a trace that tested the level's number
    // instead of its bit would keep the wrong line.
    SslvpnLog(kSslvpnLogError, "e");
    SslvpnLog(kSslvpnLogWarning, "w");
    SslvpnLog(kSslvpnLogInfo, "i");
    SslvpnLog(kSslvpnLogDebug, "d");
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(TraceHas(507, "warning", "w"));
    // Error, warning and info make the three; the debug line does not go to the suite logger at
    // all.
    EXPECT_EQ(LoggedLines().size(), 3u) << "the suite logger is not gated by the trace bits";
}

TEST(LogBridge, DebugViewRoutesBetweenDebuggerAndSuiteLogger) {
    struct Case {
        DWORD debugView;
        bool debugger;
        bool suite;
    };
    // 0 means the suite logger alone, 1 the debugger alone, and 2 both; 7 shows that a larger
    // value acts like 2.
    const Case cases[] = {{0, false, true}, {1, true, false}, {2, true, true}, {7, true, true}};
    standin::utilsdll::SetNewHandleSeverity(7);
    for (const Case& c : cases) {
        bridgetest::SetDebugView(c.debugView);
        ASSERT_EQ(DoReloadApplicationLogLevel(), 0);  // the reload reads the switches again
        ASSERT_EQ(SslvpnDebugViewSwitch(), c.debugView);
        // Cleared after the reload, so that only the two routed lines are compared.
        standin::debug_output::Clear();
        standin::utilsdll::ClearLoggerRecords();
        SslvpnLog(kSslvpnLogInfo, "routed %u", c.debugView);
        SslvpnLogW(kSslvpnLogInfo, u"routed wide");
        const std::vector<std::string> expected = {"routed " + std::to_string(c.debugView), "routed wide"};
        EXPECT_EQ(Debugger(), c.debugger ? expected : std::vector<std::string>()) << "DebugView " << c.debugView;
        EXPECT_EQ(LoggedLines().size(), c.suite ? 2u : 0u) << "DebugView " << c.debugView;
    }
}

TEST(LogBridge, APercentInTheMessageArrivesUnchangedAtEverySink) {
    standin::utilsdll::SetNewHandleSeverity(7);
    bridgetest::SetDebugView(2);
    bridgetest::OpenTrace(0x1FF);
    // Here the percent signs come in through an argument, so formatting runs once and leaves them
    // alone.
    SslvpnLog(kSslvpnLogInfo, "%s", "rate 100%d %s %n");
    // The Write functions take finished text and do no formatting, so even the doubled percent
    // sign keeps both characters.
    SslvpnLogWrite(kSslvpnLogWarning, "direct %d%%");
    SslvpnLogWriteW(kSslvpnLogError, u"wide %d %s");
    EXPECT_TRUE(TraceHas(504, "   info", "rate 100%d %s %n"));
    EXPECT_TRUE(TraceHas(507, "warning", "direct %d%%"));
    EXPECT_TRUE(TraceHas(571, "  error", "wide %d %s"));
    EXPECT_EQ(Debugger(), (std::vector<std::string>{"rate 100%d %s %n", "direct %d%%", "wide %d %s"}));
    const auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, u"rate 100%d %s %n");
    EXPECT_EQ(lines[1].text, u"direct %d%%");
    EXPECT_EQ(lines[2].text, u"wide %d %s");
}

TEST(LogBridge, LevelsOutsideTheTableReachOnlyTheDebugger) {
    standin::utilsdll::SetNewHandleSeverity(0);  // even the lowest severity lets them through
    bridgetest::SetDebugView(1);
    bridgetest::OpenTrace(0x1FF);
    // The table holds levels 0 to 3, so 5, -1 and 4 lie above, below and just past its end. With
    // no row they have no trace bit and no suite function, which leaves the debugger as the one
    // sink.
    SslvpnLog(5, "level five");
    SslvpnLog(-1, "level minus one");
    SslvpnLogW(4, u"level four");
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_EQ(Debugger(), (std::vector<std::string>{"level five", "level minus one", "level four"}));
    EXPECT_TRUE(LoggedLines().empty());
    // Levels without a row count as enabled even at severity 0, where each level in the table
    // would be filtered.
    EXPECT_EQ(SslvpnLogLevelEnabled(5), 1);
    EXPECT_EQ(SslvpnLogLevelEnabled(-1), 1);
}

TEST(LogBridge, DebugViewBothStillKeepsOutOfTableLevelsFromTheSuiteLogger) {
    // DebugView 2 asks for both sinks, so the missing suite line comes from the level and not from
    // the routing.
    bridgetest::SetDebugView(2);
    SslvpnLog(9, "nine");
    EXPECT_EQ(Debugger(), std::vector<std::string>{"nine"});
    EXPECT_TRUE(LoggedLines().empty());
}

TEST(LogBridge, SeverityFiltersEachLevel) {
    struct Case {
        uint32_t severity;
        int error, warning, info, debug;
    };
    // The thresholds are 3 for error, 4 for warning, 6 for info and 7 for debug. Severity 5
    // therefore admits the same levels as 4, and 100 admits all four.
    const Case cases[] = {{2, 0, 0, 0, 0}, {3, 1, 0, 0, 0}, {4, 1, 1, 0, 0}, {5, 1, 1, 0, 0},
                          {6, 1, 1, 1, 0}, {7, 1, 1, 1, 1}, {100, 1, 1, 1, 1}};
    // The logger is loaded first, so each pass refreshes the severity of a live handle.
    ASSERT_EQ(SslvpnLogInit(), 1);
    for (const Case& c : cases) {
        standin::utilsdll::SetNewHandleSeverity(c.severity);
        ASSERT_EQ(DoReloadApplicationLogLevel(), 0);
        ASSERT_EQ(GetSuiteLogSeverity(), c.severity);
        EXPECT_EQ(SslvpnLogLevelEnabled(kSslvpnLogError), c.error) << c.severity;
        EXPECT_EQ(SslvpnLogLevelEnabled(kSslvpnLogWarning), c.warning) << c.severity;
        EXPECT_EQ(SslvpnLogLevelEnabled(kSslvpnLogInfo), c.info) << c.severity;
        EXPECT_EQ(SslvpnLogLevelEnabled(kSslvpnLogDebug), c.debug) << c.severity;
    }
    standin::utilsdll::ClearLoggerRecords();
    // The last case left the severity at 100, and a real line must pass the filter just as the
    // query said.
    SslvpnLog(kSslvpnLogInfo, "filtered at 100");
    EXPECT_EQ(LoggedLines().size(), 1u);
}

TEST(LogBridge, NonUtf8TextStillReachesEverySink) {
    standin::utilsdll::SetNewHandleSeverity(7);
    bridgetest::OpenTrace(0x1FF);
    // The byte 0xFF cannot occur in UTF-8. The suite logger receives UTF-16, so the byte turns
    // into one replacement character there, while the trace needs no conversion.
    SslvpnLogWrite(kSslvpnLogInfo, "bad \xFF byte");
    EXPECT_TRUE(TraceHas(504, "   info", "bad \xFF byte")) << "the trace gets the message unchanged";
    const auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"bad \uFFFD byte");
}

TEST(LogBridge, FormatsLongMessagesWhole) {
    const std::string big(100000, 'x');
    SslvpnLog(kSslvpnLogInfo, "%s|%d", big.c_str(), 7);
    const auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    // 100000 characters plus "|7" make 100002, so a fixed-size buffer anywhere on the way would
    // show up as a shorter text.
    EXPECT_EQ(lines[0].text.size(), big.size() + 2);
    EXPECT_EQ(lines[0].text.substr(big.size()), u"|7");
}

// SslvpnLogFormat takes a va_list, so this wrapper turns a plain argument list into one and ends
// it after the text is built.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = SslvpnLogFormat(format, args);
    va_end(args);
    return text;
}

TEST(LogBridge, FormatGivesEmptyTextForNullOrRefusedFormats) {
    EXPECT_EQ(Format(nullptr), "");
    // A format with %n is refused as a whole and gives empty text; the null argument is there only
    // to match the conversion.
    EXPECT_EQ(Format("%n", nullptr), "");
    EXPECT_EQ(Format(""), "");
    EXPECT_EQ(Format("%s=%d", "a", 5), "a=5");
}

TEST(LogBridge, LogsWithoutTheSuiteLibraryGoOnlyToTheTraceAndNeverLoadTwice) {
    // The failure must be set before the first log call, which makes the one load attempt.
    standin::loader::FailLoadOf("utilsdll.dll");
    bridgetest::InstallCountingAccess();
    bridgetest::SetDebugView(2);
    bridgetest::OpenTrace(0x1FF);
    SslvpnLog(kSslvpnLogWarning, "no suite logger %d", 1);
    SslvpnLogW(kSslvpnLogWarning, u"no suite logger %d", 2);
    // With no logger there is no handle to ask, and the severity reads as 0.
    EXPECT_EQ(GetSuiteLogSeverity(), 0u);
    EXPECT_EQ(SslvpnLogInit(), 0);
    EXPECT_TRUE(TraceHas(507, "warning", "no suite logger 1"));
    EXPECT_TRUE(TraceHas(568, "warning", "no suite logger 2"));
    // DebugView 2 would normally add the debugger, but without the suite logger that sink stays
    // silent as well.
    EXPECT_TRUE(Debugger().empty());
    EXPECT_EQ(bridgetest::LoadAttempts(), 1);
    // The load gave no module, so there was nothing to look entry points up in.
    EXPECT_TRUE(bridgetest::LookedUp().empty());
    // The library appearing later changes nothing: the failure is final.
    standin::loader::ClearLoadFailures();
    SslvpnLog(kSslvpnLogWarning, "still none");
    EXPECT_EQ(bridgetest::LoadAttempts(), 1);
    EXPECT_TRUE(LoggedLines().empty());
}

// Here the library's code is part of the test program, so its own folder is the program's.
TEST(LogBridge, TheLibraryIsLoadedByItsFullPathBesideTheLibrary) {
    // Installed before the load, so that the path and the lookups of that single load are
    // recorded.
    bridgetest::InstallCountingAccess();
    ASSERT_EQ(SslvpnLogInit(), 1);
    EXPECT_EQ(bridgetest::LoadAttempts(), 1);
    EXPECT_EQ(bridgetest::LoadedPath(), "C:\\Program Files\\Talmora\\KesvaClient\\utilsdll.dll")
        << "a full path, never a bare name";
    // One initialization under one name: the load makes a single handle.
    EXPECT_EQ(standin::utilsdll::LoggerInitializations(), std::vector<std::u16string>{u"KA_SSLVPN"});
    // A complete load asks for all eight entry points, each once and in this order.
    EXPECT_EQ(bridgetest::LookedUp(),
              (std::vector<std::string>{"log_initialize", "log_SSLVPN_V", "Log", "log_debug_fmt", "log_info_fmt",
                                        "log_warning_fmt", "log_error_fmt", "log_deinitialize"}));
}

}  // namespace
