/*
 * Checks how one registry value steers g_HostCheckLog: which lines are written, where they go and
 * when the file is emptied or moved aside. A typical test stores the value with SetLevelValue,
 * lets WriteErrorAndTrace initialise the log and write two lines, then reads back the file or the
 * captured debugger output. The value has to be stored before the log is first used, because the
 * configuration is read at that point. The tests share one global log object, and expectations
 * such as a single banner hold only if the object and its folder start fresh.
 */
#include "common/tessolink/hostcheck/host_check_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win32/debug_output.h"
#include "platform/win32/files.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "platform/win32/unicode.h"
#include "tests/support/test_environment.h"

namespace {

using namespace tessolink::hostcheck;

// An ASSERT returns only from the function it stands in, which must be void, so a failure here is
// recorded but does not stop the calling test.
void SetLevelValue(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kLogLevelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The Windows-form path is mapped to a host path so that the standard streams can open it.
std::string LogFolder() {
    return standin::HostPath(standin::LocalAppDataPath() + u"\\Talmora\\SslvpnClient\\LogFiles");
}
std::string LogFile() { return LogFolder() + "/HostCheckLog.txt"; }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Writes one error and one trace line, as the checks do.
void WriteErrorAndTrace() {
    g_HostCheckLog.Init();
    // Init has run by now, so m_nLevel can supply the expected result: errors need level 1 and
    // traces level 5. At level 1 the two calls give 0 and -1.
    EXPECT_EQ(g_HostCheckLog.Write(kLogError, "error line\n", true, "\t"), g_HostCheckLog.m_nLevel >= 1 ? 0 : -1);
    EXPECT_EQ(g_HostCheckLog.Write(kLogTrace, "trace line\n", true, nullptr), g_HostCheckLog.m_nLevel >= 5 ? 0 : -1);
}

TEST(HostCheckLog, WithoutTheValueNothingIsWrittenAndNoFolderMade) {
    WriteErrorAndTrace();
    EXPECT_EQ(g_HostCheckLog.m_nLevel, 0);
    EXPECT_EQ(g_HostCheckLog.m_nMaxSize, 0);
    EXPECT_STREQ(g_HostCheckLog.m_szPath, "");
    // An input stream on a path that does not exist fails to open, which shows that the folder was
    // not made.
    std::ifstream folder(LogFolder());
    EXPECT_FALSE(folder.good());
    // This message reaches the debugger output even though it reports LogToDebugger=0 itself.
    EXPECT_NE(standin::debug_output::CapturedText().find("!!! Set HostCheckLogLevel=0, LogToDebugger=0\n"),
              std::string::npos);
}

TEST(HostCheckLog, LevelFiveWritesEveryLineWithStampsAndCrLf) {
    SetLevelValue(5);
    WriteErrorAndTrace();
    const std::string text = testenv::ReadFile(LogFile());
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(text.rfind("\r\n\r\n\r\n\r\n" + std::string(66, '-') + "\r\n", 0), 0u) << text;
    const std::string product = TESSOLINK_PRODUCT_VERSION;  // the banner shows its first three parts
    const std::string threeParts = product.substr(0, product.rfind('.'));
    EXPECT_EQ(Count(text, "\tStart HostCheck(" + threeParts + ") Logging...\r\n"), 1u) << text;
    EXPECT_EQ(Count(text, "\tD=1\r\n\r\n"), 1u);
    EXPECT_EQ(Count(text, "\t\terror line\r\n"), 1u);  // stamp, prefix, text
    EXPECT_EQ(Count(text, "\ttrace line\r\n"), 1u);
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
    EXPECT_STREQ(g_HostCheckLog.m_szPath,
                 (standin::Utf16ToUtf8(standin::LocalAppDataPath()) + "\\Talmora\\SslvpnClient\\LogFiles\\HostCheckLog.txt")
                     .c_str());
}

TEST(HostCheckLog, LevelOneKeepsErrorsAndTheBanner) {
    SetLevelValue(1);
    WriteErrorAndTrace();
    const std::string text = testenv::ReadFile(LogFile());
    EXPECT_EQ(Count(text, "Start HostCheck("), 1u);
    EXPECT_EQ(Count(text, "error line"), 1u);
    EXPECT_EQ(Count(text, "trace line"), 0u);
}

TEST(HostCheckLog, LevelAboveSixCountsAsSix) {
    SetLevelValue(100);
    // Nothing calls Init here, so GetLevel has to bring in the stored value by itself.
    EXPECT_EQ(g_HostCheckLog.GetLevel(), 6);
}

TEST(HostCheckLog, BitThirtyOneSendsPlainLinesToTheDebuggerAndMakesNoFile) {
    // 0x80000005 is bit 31 plus level 5, so both lines pass the level test and Write returns 0
    // although no file is made.
    SetLevelValue(0x80000005u);
    standin::debug_output::Clear();
    WriteErrorAndTrace();
    EXPECT_TRUE(g_HostCheckLog.m_bToDebugger);
    const std::vector<std::string> lines = standin::debug_output::Captured();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error line\n"), lines.end());  // no stamp, no prefix
    EXPECT_NE(std::find(lines.begin(), lines.end(), "trace line\n"), lines.end());
    EXPECT_TRUE(testenv::ListFiles(LogFolder()).empty());
}

TEST(HostCheckLog, BitThirtyStartsWithAnEmptyFile) {
    // The trailing backslash matters: MakeSureDirectoryPathExists takes text after the last one as
    // a file name and would not create LogFiles.
    ASSERT_TRUE(MakeSureDirectoryPathExists((standin::Utf16ToUtf8(standin::LocalAppDataPath()) +
                                             "\\Talmora\\SslvpnClient\\LogFiles\\")
                                                .c_str()));
    { std::ofstream(LogFile()) << "older run\r\n"; }
    // 0x40000005 is bit 30 plus level 5; without the bit, new lines would be appended to the older
    // run.
    SetLevelValue(0x40000005u);
    WriteErrorAndTrace();
    const std::string text = testenv::ReadFile(LogFile());
    EXPECT_EQ(Count(text, "older run"), 0u);
    EXPECT_EQ(Count(text, "trace line"), 1u);
}

TEST(HostCheckLog, MovesToTheBackupCopyOnceTheFileHoldsTheRotationSize) {
    SetLevelValue(5);
    g_HostCheckLog.Init();
    { std::ofstream(LogFile() + ".bak") << "oldest"; }
    const size_t banner = testenv::ReadFile(LogFile()).size();
    // The filler has no line feed, stamp or prefix, so its length is exactly what the file grows
    // by: banner + (kLogRotateBytes - banner - 1) leaves it one byte short of the limit.
    const std::string filler(kLogRotateBytes - banner - 1, 'f');
    ASSERT_EQ(g_HostCheckLog.Write(kLogTrace, filler.c_str(), false, nullptr), 0);
    ASSERT_EQ(testenv::ReadFile(LogFile()).size(), static_cast<size_t>(kLogRotateBytes - 1));
    ASSERT_EQ(g_HostCheckLog.Write(kLogTrace, "x", false, nullptr), 0);  // reaches the size exactly
    EXPECT_EQ(testenv::ReadFile(LogFile()).size(), static_cast<size_t>(kLogRotateBytes));
    // The size is tested before appending: the write that reached the limit stayed in the old
    // file, and this one finds it full and starts a new file without a banner.
    ASSERT_EQ(g_HostCheckLog.Write(kLogTrace, "first of the new file\n", false, nullptr), 0);
    EXPECT_EQ(testenv::ReadFile(LogFile()), "first of the new file\r\n");
    // The exact size shows that the backup was replaced; appending to "oldest" would have made it
    // six bytes longer.
    EXPECT_EQ(testenv::ReadFile(LogFile() + ".bak").size(), static_cast<size_t>(kLogRotateBytes));
}

TEST(HostCheckLog, AppendLogFileReportsEachFailure) {
    EXPECT_EQ(CHostCheckLogFile::AppendLogFile(nullptr, "x", false, nullptr, 0, nullptr), -1);
    EXPECT_EQ(CHostCheckLogFile::AppendLogFile("C:\\log.txt", nullptr, false, nullptr, 0, nullptr), -1);
    // A missing folder is not created by this function: the open fails with -2, while -1 is kept
    // for a null path or text.
    EXPECT_EQ(CHostCheckLogFile::AppendLogFile("C:\\No\\Folder\\log.txt", "x", false, nullptr, 0, nullptr), -2);
    ASSERT_EQ(CHostCheckLogFile::AppendLogFile("C:\\log.txt", "a\n", false, "p:", 0, nullptr), 0);
    EXPECT_EQ(testenv::ReadFile(standin::HostPath(std::string_view("C:\\log.txt"))), "p:a\r\n");
}

TEST(HostCheckLog, SetLevelKeepsTheHighBitsAndZeroDeletesTheValue) {
    SetLevelValue(0x80000000u);  // debugger, level 0: logging off
    g_HostCheckLog.SetLevel(3);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kLogLevelKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, kLogLevelValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    // SetLevel replaces only the level: 0x80000000 with level 3 becomes 0x80000003, so the
    // debugger flag survives.
    EXPECT_EQ(value, 0x80000003u);
    EXPECT_EQ(g_HostCheckLog.GetLevel(), 3);
    EXPECT_TRUE(g_HostCheckLog.m_bToDebugger);

    g_HostCheckLog.SetLevel(0);
    // RegQueryValueExA uses size for both input and output, so it is set to the buffer size again
    // before the next call.
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, kLogLevelValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

}  // namespace
