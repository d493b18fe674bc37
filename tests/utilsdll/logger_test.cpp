/*
 * Checks the suite logger through the records it keeps: handles, initializations, formatted lines
 * and typed events. The tests make log calls and then read back copies through the
 * standin::utilsdll accessors. The severity of new handles and the forced initialization failure
 * are settings outside any handle, so they act on later log_initialize calls and not on handles
 * that exist already.
 */
#include "platform/suite/utilsdll/logger.h"

#include <gtest/gtest.h>

#include "platform/suite/utilsdll/test_control.h"

namespace {

using standin::utilsdll::LoggedEvents;
using standin::utilsdll::LoggedLines;

TEST(SuiteLogger, HandleStartsWithTheSettableSeverity) {
    SuiteLogHandle* first = log_initialize(u"KA_SSLVPN");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->severity, 6u);
    // Applies to handles made from here on; the first one has already taken its severity of 6.
    standin::utilsdll::SetNewHandleSeverity(7);
    SuiteLogHandle* second = log_initialize(u"KA_SSLVPN");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->severity, 7u);
    EXPECT_EQ(first->severity, 6u) << "existing handles keep their severity";
    EXPECT_EQ(standin::utilsdll::LiveLoggerHandles(), 2u);
    log_deinitialize(second);
    // The second release must not lower the count again, or the live count below would be 0 and
    // not 1.
    log_deinitialize(second);  // released twice: ignored
    EXPECT_EQ(standin::utilsdll::LiveLoggerHandles(), 1u);
    // This list records calls, not live handles, so the released handle's name stays in it.
    EXPECT_EQ(standin::utilsdll::LoggerInitializations(), (std::vector<std::u16string>{u"KA_SSLVPN", u"KA_SSLVPN"}));
}

TEST(SuiteLogger, InitializeCanBeMadeToFail) {
    standin::utilsdll::FailLoggerInitialize(true);
    EXPECT_EQ(log_initialize(u"KA_SSLVPN"), nullptr);
    // The failure setting stays on until it is switched off.
    standin::utilsdll::FailLoggerInitialize(false);
    EXPECT_NE(log_initialize(u"KA_SSLVPN"), nullptr);
    // The failed attempt is recorded as well: one failure and one success make two.
    EXPECT_EQ(standin::utilsdll::LoggerInitializations().size(), 2u);
}

TEST(SuiteLogger, RecordsEachFunctionWithItsFormattedText) {
    SuiteLogHandle* handle = log_initialize(u"KA_SSLVPN");
    // The argument itself contains %d. It must come out unchanged, which shows that formatting is
    // done once and the result is not used as a format again.
    log_error_fmt(handle, u"%s", u"disk %d full");
    log_warning_fmt(handle, u"%s=%d", u"count", 42);
    log_info_fmt(handle, u"%s", u"\u00E9t\u00E9");
    log_debug_fmt(handle, u"plain");
    // Taken before the handle is released, while these four lines are the only ones.
    const auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].function, "log_error_fmt");
    EXPECT_EQ(lines[0].text, u"disk %d full");
    EXPECT_EQ(lines[0].format, u"%s");
    EXPECT_TRUE(lines[0].handleLive);
    EXPECT_EQ(lines[0].handle, handle);
    EXPECT_EQ(lines[1].function, "log_warning_fmt");
    EXPECT_EQ(lines[1].text, u"count=42");
    EXPECT_EQ(lines[2].function, "log_info_fmt");
    EXPECT_EQ(lines[2].text, u"\u00E9t\u00E9");
    EXPECT_EQ(lines[3].function, "log_debug_fmt");
    log_deinitialize(handle);
    // Only the pointer value is of use after the release; the call is still recorded, but marked
    // as made on a handle that is not live.
    log_info_fmt(handle, u"late");
    EXPECT_FALSE(LoggedLines().back().handleLive) << "a call on a released handle is visible to tests";
}

TEST(SuiteLogger, RecordsEventsAsTypedPairs) {
    // After the event id and the reserved number come key and value pairs, ended by a null key.
    // The cast gives that last variadic argument the pointer type of a key. Here vpnstate carries
    // a number and the other three keys carry text.
    Log(96603, -1, u"vpnstate", 2, u"vpntunnel", u"Office", u"vpnuser", u"alice", u"remotegw", u"gw.example",
        static_cast<const WCHAR*>(nullptr));
    const auto events = LoggedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, 96603u);
    EXPECT_EQ(events[0].reserved, -1);
    // Asserted before the indexing below, which would otherwise run past the end.
    ASSERT_EQ(events[0].values.size(), 4u);
    EXPECT_EQ(events[0].values[0].key, u"vpnstate");
    EXPECT_TRUE(events[0].values[0].isNumber);
    EXPECT_EQ(events[0].values[0].number, 2);
    EXPECT_EQ(events[0].values[1].key, u"vpntunnel");
    EXPECT_EQ(events[0].values[1].text, u"Office");
    EXPECT_EQ(events[0].values[3].text, u"gw.example");
}

}  // namespace
