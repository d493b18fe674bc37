// The terminal runner with a user at a (pseudo-)terminal: the dialog's lines, entries typed, the
// password not shown, and the dialog closed from another thread while it waits for input.
#include <gtest/gtest.h>

#include "tests/platform/terminal_session.h"

namespace {

TEST(TerminalRunner, AsksEachEntryAndHidesThePassword) {
    platformtest::TerminalSession session({TERMINAL_DIALOG_HELPER, "proxy"});
    ASSERT_TRUE(session.Started());
    std::string shown = session.ReadUntil("Username: ");
    EXPECT_NE(shown.find("== Connect to Proxy Server =="), std::string::npos) << shown;
    EXPECT_NE(shown.find("Connecting to proxy server proxy1:3128 ..."), std::string::npos) << shown;
    session.Type("alice\n");
    ASSERT_NE(session.ReadUntil("Password: "), "");
    session.Type("Pa55word\n");
    shown = session.ReadUntil("Save user name and password [0]: ");
    ASSERT_NE(shown, "");
    EXPECT_EQ(shown.find("Pa55word"), std::string::npos) << shown;
    session.Type("1\n");
    shown = session.ReadUntil("Choice: ");
    EXPECT_NE(shown.find("1) OK  2) Cancel"), std::string::npos) << shown;
    session.Type("1\n");
    EXPECT_NE(session.ReadUntil("result 1 user [alice] password [Pa55word] save 1"), "");
    EXPECT_EQ(session.Finish(), 0);
}

TEST(TerminalRunner, TheTokenPromptClosedFromAnotherThreadStopsAsking) {
    platformtest::TerminalSession session({TERMINAL_DIALOG_HELPER, "token-close"});
    ASSERT_TRUE(session.Started());
    EXPECT_NE(session.ReadUntil("KesvaToken Code: "), "");
    EXPECT_NE(session.ReadUntil("result 2 answered 1 code []"), "");
    EXPECT_EQ(session.Finish(), 0);
}

}  // namespace
