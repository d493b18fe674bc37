// The settings live in the root and are shared by its processes: a switch set in one is seen in
// another, and processes that ask for the client GUID at once still end up with one GUID.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/suite/utilsdll/ids.h"
#include "platform/suite/utilsdll/settings.h"
#include "platform/suite/utilsdll/settings_store.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace {

constexpr const char* kChildVariable = "TESSOLINK_TEST_CHILD_EXPECTS";

// Starts this test program again, in the same root, running only the child test below.
pid_t StartChild(const std::string& expectation) {
    (void)standin::Root();  // made now, so the children inherit its name rather than make roots of their own
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.push_back(std::string(kChildVariable) + "=" + expectation);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=SharedSettingsChild.ActsAsTold";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? child : -1;
}

int Finish(pid_t child) {
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SharedSettings, ASwitchSetHereIsSeenInAnotherProcess) {
    ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, true));
    EXPECT_EQ(Finish(StartChild("fips-on")), 0);
    ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, false));
    EXPECT_EQ(Finish(StartChild("fips-off")), 0);
}

TEST(SharedSettings, ProcessesAskingAtOnceShareOneClientGuid) {
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) children.push_back(StartChild("report-guid"));
    for (pid_t child : children) EXPECT_EQ(Finish(child), 0);
    WCHAR mine[64] = {};
    ASSERT_EQ(cfg_get_kesvaclient_guid(mine, 64), 38);
    std::set<std::string> seen;
    for (pid_t child : children) {
        const auto reported = standin::utilsdll::ReadSetting("test.guid." + std::to_string(child));
        ASSERT_TRUE(reported.has_value());
        seen.insert(*reported);
    }
    EXPECT_EQ(seen, std::set<std::string>{standin::Utf16ToUtf8(mine)});
}

TEST(SharedSettingsChild, ActsAsTold) {
    const char* expectation = std::getenv(kChildVariable);
    if (expectation == nullptr) GTEST_SKIP() << "run by the SharedSettings tests";
    const std::string told = expectation;
    if (told == "fips-on") {
        EXPECT_NE(cfg_is_fips_mode_enabled(), FALSE);
    } else if (told == "fips-off") {
        EXPECT_EQ(cfg_is_fips_mode_enabled(), FALSE);
    } else {
        WCHAR guid[64] = {};
        ASSERT_EQ(cfg_get_kesvaclient_guid(guid, 64), 38);
        EXPECT_TRUE(standin::utilsdll::WriteSetting("test.guid." + std::to_string(getpid()), standin::Utf16ToUtf8(guid)));
    }
}

}  // namespace
