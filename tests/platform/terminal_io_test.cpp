// The controlling terminal as a runner uses it: typed lines come back, a secret is not echoed, and a
// wait can be broken off from another thread.
#include <gtest/gtest.h>

#include "tests/platform/terminal_session.h"

namespace {

TEST(ControllingTerminal, ReadsLinesAndHidesTheSecret) {
    platformtest::TerminalSession session({TERMINAL_HELPER, "lines"});
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.ReadUntil("name? "), "");
    session.Type("alice\n");
    EXPECT_NE(session.ReadUntil("secret? ").find("alice"), std::string::npos);  // a plain line is echoed
    session.Type("s3cr\xC3\xA9t\n");
    const std::string shown = session.ReadUntil("]\r\n");
    const std::string result = "got [alice] [s3cr\xC3\xA9t]";
    ASSERT_NE(shown.find(result), std::string::npos) << shown;
    // The secret shows only in the result, never as it was typed.
    EXPECT_EQ(shown.find("s3cr"), shown.find(result) + 13) << shown;
    EXPECT_EQ(session.Finish(), 0);
}

TEST(ControllingTerminal, AnotherThreadBreaksOffTheWait) {
    platformtest::TerminalSession session({TERMINAL_HELPER, "interrupt"});
    ASSERT_TRUE(session.Started());
    EXPECT_NE(session.ReadUntil("interrupted"), "");
    EXPECT_EQ(session.Finish(), 0);
}

}  // namespace
