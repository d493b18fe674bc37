/*
 * Runs a helper process against the same hive to check sharing between processes and survival of a
 * sudden kill. The helper prints a line after each successful write, and the parent reads these
 * lines from a pipe. End of file on that pipe also tells the parent that the helper has finished.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/registry/registry_test_util.h"

namespace {

using regtest::Key;

TEST(RegistryProcesses, TwoProcessesWriteAndReadOneHive) {
    Key shared;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Shared", shared), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(shared, u"fromParent", 41), ERROR_SUCCESS);
    std::string output;
    ASSERT_EQ(regtest::RunHelper({"read", "Software\\Shared", "fromParent"}, &output), 0);
    EXPECT_EQ(output, "41\n");

    int readEnd = -1;
    int pid = regtest::StartHelper({"write", "Software\\Shared", "child", "200"}, readEnd);
    ASSERT_GT(pid, 0);
    for (DWORD i = 0; i < 200; ++i) {
        // Two letters keep the 200 names distinct: i = 27 gives parentBB and i = 199 gives
        // parentRH (199 % 26 = 17, 199 / 26 = 7).
        ASSERT_EQ(regtest::SetDword(shared, (u"parent" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                             std::u16string(1, static_cast<char16_t>(u'A' + i / 26)))
                                                .c_str(),
                                    i),
                  ERROR_SUCCESS);
    }
    char buffer[4096];
    // Discards the reports but waits for the end of the pipe, so the helper's writes are over
    // before the values are counted.
    while (read(readEnd, buffer, sizeof buffer) > 0) {
    }
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(shared, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // One fromParent, 200 from this process and 200 from the helper; a lost update on either side
    // would lower the sum.
    EXPECT_EQ(values, 401u);
    EXPECT_EQ(regtest::Read(shared, u"child199").bytes, (std::vector<uint8_t>{199, 0, 0, 0}));
}

TEST(RegistryProcesses, AProcessKilledMidWriteLosesNothingItCommitted) {
    int readEnd = -1;
    int pid = regtest::StartHelper({"write-forever", "Software\\Crash"}, readEnd);
    ASSERT_GT(pid, 0);
    std::string seen;
    char buffer[256];
    // Let it commit a good number of values, then kill it while it is still writing.
    while (std::count(seen.begin(), seen.end(), '\n') < 300) {
        ssize_t n = read(readEnd, buffer, sizeof buffer);
        // An early exit of the helper ends the pipe and fails here instead of looping forever.
        ASSERT_GT(n, 0);
        seen.append(buffer, static_cast<size_t>(n));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Reports sent before the kill remain in the pipe and may name later commits, so they are read
    // before the last one is picked.
    ssize_t n;
    while ((n = read(readEnd, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
    close(readEnd);
    size_t lastLine = seen.rfind("committed ");
    ASSERT_NE(lastLine, std::string::npos);
    size_t end = seen.find('\n', lastLine);
    ASSERT_NE(end, std::string::npos) << "the last report is complete";
    // "committed " is 10 characters long, so for "committed 312" the remaining 3 characters are
    // parsed.
    DWORD lastCommitted = static_cast<DWORD>(std::stoul(seen.substr(lastLine + 10, end - lastLine - 10)));

    Key crash;
    ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Crash", crash), ERROR_SUCCESS);
    // Stops at the last reported value, since a later one may have been stored without its report.
    // DWORDs are stored low byte first: 300 is 0x012C and reads as 44, 1, 0, 0.
    for (DWORD i = 0; i <= lastCommitted; ++i) {
        std::u16string name = u"v";
        for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
        ASSERT_EQ(regtest::Read(crash, name.c_str()).bytes,
                  (std::vector<uint8_t>{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0}))
            << "value " << i << " of " << lastCommitted;
    }
    Key writable;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Crash", writable), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(writable, u"after", 1), ERROR_SUCCESS) << "the hive is usable after the crash";
}

}  // namespace
