/*
 * Runs two writer threads against the shared g_HostCheckLog and then judges the result from the
 * finished file. The level is stored in the registry before either thread starts, so the log's
 * first use happens inside the race. After both threads are joined, the text is searched for the
 * banner and for each thread's exact line.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/test_environment.h"

namespace {

using namespace tessolink::hostcheck;

// Two threads start logging at once: the configuration is read once, one banner is written, and no line
// is torn or lost.
TEST(HostCheckLogRace, TwoThreadsWriteWholeLines) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kLogLevelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Level 5 is the lowest at which kLogTrace lines are written; below it each Write would return
    // -1.
    const DWORD level = 5;
    ASSERT_EQ(RegSetValueExA(key, kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level),
              ERROR_SUCCESS);
    RegCloseKey(key);

    constexpr int kLines = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([t] {
            // The thread number and 40 copies of its own letter make a line in which a fragment of
            // the other thread's text would break the match.
            const std::string line = "thread " + std::to_string(t) + " " + std::string(40, static_cast<char>('a' + t)) + "\n";
            for (int i = 0; i < kLines; ++i) EXPECT_EQ(g_HostCheckLog.Write(kLogTrace, line.c_str(), true, nullptr), 0);
        });
    }
    for (auto& writer : writers) writer.join();

    const std::string text = testenv::ReadFile(
        standin::HostPath(standin::LocalAppDataPath() + u"\\Talmora\\SslvpnClient\\LogFiles\\HostCheckLog.txt"));
    size_t banners = 0;
    for (size_t at = text.find("Start HostCheck("); at != std::string::npos; at = text.find("Start HostCheck(", at + 1)) {
        ++banners;
    }
    EXPECT_EQ(banners, 1u);
    for (int t = 0; t < 2; ++t) {
        // The tab closes the stamp and the log turns "\n" into "\r\n", so a match covers the line
        // from stamp to end.
        const std::string line = "\tthread " + std::to_string(t) + " " + std::string(40, static_cast<char>('a' + t)) + "\r\n";
        size_t whole = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++whole;
        EXPECT_EQ(whole, static_cast<size_t>(kLines));
    }
}

}  // namespace
