// The Cryptd logs: written only in FIPS mode, every line prefixed with the local time and the ids except a
// "~" line, message lines in both files, rotation to ".bak" above 1 MiB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/object_names.h"
#include "platform/win32/waits.h"
#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/unicode.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/peers/crypto_service/crypto_service_double.h"
#include "tests/support/test_environment.h"

namespace {

using tessolink::cryptd::LogFilePath;
using tessolink::cryptd::MsgFilePath;

// Exercises the exported log calls and checks them by reading the two log files back from disk.
// The fixture turns FIPS mode on before each test, since with it off the calls write nothing. Many
// tests log lines that start with "~", which carry no time or ids, so the whole file can be
// compared with an exact text. CryptdLogDelete gives a fresh log file where one test needs
// several. The last tests go below the calls, to the named mutexes behind the lock and the debug
// switch, and to the clock and object provider that those depend on.
std::string Linux(const std::u16string& windowsPath) {
    std::string path;
    EXPECT_EQ(standin::MapWindowsPath(windowsPath, path), static_cast<DWORD>(ERROR_SUCCESS));
    return path;
}

std::string LogText() { return testenv::ReadFile(Linux(LogFilePath())); }
std::string MsgText() { return testenv::ReadFile(Linux(MsgFilePath())); }

// Groups 1 and 2 are the ids, with room for leading padding, and group 3 is the text. The dot does
// not match a line end and regex_match must use up the whole input, so a line that ends in two
// line ends fails.
const std::regex kPrefixedLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[ *(\d+), *(\d+)\] - (.*)\n)");

class CryptdLog : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs with the switch in an
    // unknown position.
    void SetUp() override { ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, true)); }
};

TEST_F(CryptdLog, FilesLieInTheExecutablesFolderUnderLogsFips) {
    const std::u16string exe = standin::Utf8ToUtf16(testenv::HostExePath());
    // Everything from the last backslash on is replaced: C:\app\host.exe gives C:\app\logs\fips.
    const std::u16string folder = exe.substr(0, exe.rfind(u'\\')) + u"\\logs\\fips";
    EXPECT_EQ(tessolink::cryptd::LogFolder(), folder);
    EXPECT_EQ(LogFilePath(), folder + u"\\CryptdLog.txt");
    EXPECT_EQ(MsgFilePath(), folder + u"\\CryptdMsg.txt");
}

TEST_F(CryptdLog, NothingIsWrittenWhileFipsModeIsOff) {
    ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, false));
    // With the mode off a call returns 0, the same as after a successful write, so callers cannot
    // tell the two apart by the result. The access checks below prove that not even an empty file
    // is made.
    EXPECT_EQ(CryptdLogA("not written"), 0);
    EXPECT_EQ(CryptdMsgW(u"not written either"), 0);
    EXPECT_EQ(CryptdMsgPrintfA("%d", 5), 0);
    EXPECT_EQ(access(Linux(LogFilePath()).c_str(), F_OK), -1);
    EXPECT_EQ(access(Linux(MsgFilePath()).c_str(), F_OK), -1);
}

TEST_F(CryptdLog, LinesCarryTheTimeAndIdsPrefix) {
    ASSERT_EQ(CryptdLogA("first line"), 0);
    ASSERT_EQ(CryptdLogA("second line\n"), 0);
    const std::string text = LogText();
    std::smatch match;
    // Keeps the line end in the first part, because the pattern requires it. With no line end at
    // all, npos + 1 wraps to 0, the first part is empty and the match fails with the text shown.
    const size_t firstEnd = text.find('\n') + 1;
    const std::string first = text.substr(0, firstEnd);
    ASSERT_TRUE(std::regex_match(first, match, kPrefixedLine)) << text;
    EXPECT_EQ(std::stoul(match[1]), static_cast<unsigned long>(getpid()));
    EXPECT_EQ(match[3], "first line");
    // Kept in a named string because match holds iterators into the string it was run on; a
    // temporary would leave match[3] dangling.
    const std::string second = text.substr(firstEnd);
    ASSERT_TRUE(std::regex_match(second, match, kPrefixedLine)) << text;
    EXPECT_EQ(match[3], "second line") << "a line end is added only when missing";
    // "%5u": ids narrower than five digits are padded.
    EXPECT_NE(first.find(" - "), std::string::npos);
}

TEST_F(CryptdLog, TildeLineIsWrittenWithoutTheTildeAndWithoutPrefix) {
    ASSERT_EQ(CryptdLogA("~----\n"), 0);
    ASSERT_EQ(CryptdLogA("~no line end"), 0);
    EXPECT_EQ(LogText(), "----\nno line end\n");
}

TEST_F(CryptdLog, MessageLinesGoToBothFilesLogLinesOnlyToTheLog) {
    ASSERT_EQ(CryptdMsgA("~shared"), 0);
    ASSERT_EQ(CryptdLogA("~log only"), 0);
    ASSERT_EQ(CryptdMsgW(u"~wide \u00e9\u4e2d"), 0);
    // The files are UTF-8 whatever form the caller used: U+00E9 becomes the two bytes C3 A9 and
    // U+4E2D the three bytes E4 B8 AD. The log below holds the same lines plus its own, in call
    // order.
    EXPECT_EQ(MsgText(), "shared\nwide \xc3\xa9\xe4\xb8\xad\n");
    EXPECT_EQ(LogText(), "shared\nlog only\nwide \xc3\xa9\xe4\xb8\xad\n");
}

TEST_F(CryptdLog, PrintfFormsFormatInTheLibrarysDialectAndCutAt8192Units) {
    ASSERT_EQ(CryptdLogPrintfW(u"~%s=%d\n", u"wide", 7), 0);
    ASSERT_EQ(CryptdLogPrintfA("~%s=%u\n", "narrow", 8u), 0);
    EXPECT_EQ(LogText(), "wide=7\nnarrow=8\n");
    CryptdLogDelete();
    const std::string huge(10000, 'x');
    // The formatted text would be 10001 units, the "~" and 10000 letters, so it has to be cut.
    ASSERT_EQ(CryptdLogPrintfA("~%s", huge.c_str()), 0);
    // 8191 units: the "~" and 8190 of the text.
    EXPECT_TRUE(LogText() == std::string(8190, 'x') + "\n") << LogText().size();
    CryptdLogDelete();
    const std::u16string hugeWide(10000, u'y');
    // The wide form takes the std::u16string itself for %s, while the narrow form above is given a
    // pointer.
    ASSERT_EQ(CryptdMsgPrintfW(u"~%s", hugeWide), 0);
    EXPECT_TRUE(MsgText() == std::string(8190, 'y') + "\n") << MsgText().size();
}

TEST_F(CryptdLog, EmptyOrNullTextWritesNothing) {
    EXPECT_EQ(CryptdLogA(""), 0);
    EXPECT_EQ(CryptdLogA(nullptr), 0);
    EXPECT_EQ(CryptdLogW(nullptr), 0);
    // Text that writes nothing must not create the file either.
    EXPECT_EQ(access(Linux(LogFilePath()).c_str(), F_OK), -1);
}

TEST_F(CryptdLog, FileAboveOneMebibyteMovesToBakBeforeTheNextLine) {
    ASSERT_EQ(CryptdLogA("~seed"), 0);  // makes the folder
    const std::string path = Linux(LogFilePath());
    // An older backup is put in place first, so that the test also covers a rotation whose target
    // name is taken. The temporary stream closes at the end of the statement, which puts the bytes
    // on disk before the next log call.
    std::ofstream(path + ".bak", std::ios::trunc) << "older backup";
    // One byte above 1 MiB (1048576), the smallest size that rotates.
    const std::string big(1048577, 'b');
    std::ofstream(path, std::ios::trunc | std::ios::binary) << big;
    ASSERT_EQ(CryptdLogA("~after rotation"), 0);
    EXPECT_EQ(LogText(), "after rotation\n");
    EXPECT_EQ(testenv::ReadFile(path + ".bak"), big) << "the older backup is replaced";
}

TEST_F(CryptdLog, FileOfExactlyOneMebibyteIsKept) {
    ASSERT_EQ(CryptdLogA("~seed"), 0);
    const std::string path = Linux(LogFilePath());
    std::ofstream(path, std::ios::trunc | std::ios::binary) << std::string(1048576, 'k');
    ASSERT_EQ(CryptdLogA("~appended"), 0);
    // "appended" is 8 letters and its line end makes 9. The file is now above the limit, yet there
    // is no backup: the size is tested before a line is written, so only the next line would
    // rotate it.
    EXPECT_EQ(LogText().size(), 1048576u + 9u);
    EXPECT_EQ(access((path + ".bak").c_str(), F_OK), -1);
}

TEST_F(CryptdLog, SeparatorIsAsWideAsThePrefixPlusExtraAndUnprefixed) {
    ASSERT_EQ(CryptdLogA("measure"), 0);
    const std::string line = LogText();
    // The width is measured on a real line because it depends on the ids, which are padded to a
    // minimum but can be wider. The dashes of the date have no spaces around them, so the first "
    // - " is the one that ends the prefix.
    const size_t prefixLength = line.find(" - ") + 3;
    // Removes the measured line, so that the log holds nothing but the separator when it is
    // compared.
    CryptdLogDelete();
    ASSERT_EQ(CryptdMsgSeparator(4), 0);
    EXPECT_EQ(MsgText(), std::string(prefixLength + 4, '-') + "\n");
    EXPECT_EQ(LogText(), std::string(prefixLength + 4, '-') + "\n");
    CryptdLogDelete();
    ASSERT_EQ(CryptdLogSeparator(0), 0);
    EXPECT_EQ(LogText(), std::string(prefixLength, '-') + "\n");
}

TEST_F(CryptdLog, DeleteRemovesTheFileAndItsBackupAndCopyDuplicatesIt) {
    ASSERT_EQ(CryptdLogA("~to copy"), 0);
    const std::u16string copy = tessolink::cryptd::LogFolder() + u"\\copy.txt";
    EXPECT_EQ(CryptdLogCopy(copy.c_str()), 0);
    EXPECT_EQ(testenv::ReadFile(Linux(copy)), "to copy\n");
    // A null or empty target gives -1; a missing source gives -2, as the last check of this test
    // shows.
    EXPECT_EQ(CryptdLogCopy(nullptr), -1);
    EXPECT_EQ(CryptdLogCopy(u""), -1);
    const std::string path = Linux(LogFilePath());
    // No rotation happened here, so the backup is made by hand to see that the delete takes it
    // too.
    std::ofstream(path + ".bak") << "backup";
    EXPECT_EQ(CryptdLogDelete(), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(access((path + ".bak").c_str(), F_OK), -1);
    EXPECT_EQ(CryptdLogCopy(copy.c_str()), -2) << "nothing left to copy";
}

}  // namespace

namespace {

// These names must equal the ones the library uses, since the tests reach its lock and its debug
// switch by name alone. The Global prefix makes a name visible in all sessions of the machine.
constexpr char16_t kLogMutex[] = u"Global\\KC_{4E84B682-0B1B-4826-AA4C-9241DE3920F7}";
constexpr char16_t kDebugMutex[] = u"Global\\KC_{69E71BAB-CAD1-4CE5-BCD1-BD24CBC58FD7}";

TEST_F(CryptdLog, DebugSwitchIsTheExistenceOfItsMutex) {
    EXPECT_EQ(IsCryptdDebugMode(), 0);
    // Created without being owned: the switch looks at whether the object exists, not at who holds
    // it.
    HANDLE debug = CreateMutexW(nullptr, FALSE, kDebugMutex);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(IsCryptdDebugMode(), 1);
    // Closing the last handle destroys the mutex, which turns the switch off again without any
    // further call.
    CloseHandle(debug);
    EXPECT_EQ(IsCryptdDebugMode(), 0);
}

TEST_F(CryptdLog, DebugSwitchAddsRandomByteLinesWithoutTheBytes) {
    peers::crypto_service::CryptoServiceDouble service;
    ASSERT_TRUE(service.Start());
    // The handle has to stay open across both calls below, because the switch is on only while the
    // mutex exists.
    HANDLE debug = CreateMutexW(nullptr, FALSE, kDebugMutex);
    ASSERT_NE(debug, nullptr);
    std::vector<uint8_t> bytes(16, 0);
    ASSERT_EQ(CryptdGetRandomBytes(bytes.data(), 16, 0, 5000), 16);
    ASSERT_EQ(CryptdGetEntropyBytes(bytes.data(), 16), 16);
    CloseHandle(debug);
    const std::string text = MsgText();
    EXPECT_NE(text.find("CryptdGetRandomBytes()--> "), std::string::npos) << text;
    EXPECT_NE(text.find("length=16, options=0, timeout=5000, r=16"), std::string::npos) << text;
    EXPECT_NE(text.find("CryptdGetEntropyBytes()--> "), std::string::npos) << text;
    // The output bytes never reach the log, in any usual spelling.
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : bytes) {
        // High half first, so the byte 0xC5 becomes "C5".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    for (const std::string& form : {hex, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())}) {
        EXPECT_EQ(text.find(form), std::string::npos);
        EXPECT_EQ(LogText().find(form), std::string::npos);
    }
}

// Another holder of the lock (any account may hold it) costs a writer at most the bounded wait: the line
// is dropped and the caller goes on.
TEST_F(CryptdLog, LineIsDroppedWhenTheLockStaysHeld) {
    standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
    std::promise<void> held;
    std::promise<void> done;
    // The lock is held by a second thread because a Win32 mutex is recursive: the thread that owns
    // it would simply get it again, and the write would succeed. The same thread must also release
    // it.
    std::thread holder([&] {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kLogMutex);
        // EXPECT and not ASSERT: a fatal failure would return from the lambda before held is set,
        // and the main thread would wait forever.
        EXPECT_NE(mutex, nullptr);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        held.set_value();
        done.get_future().wait();
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    // Without this wait the write could run before the holder has the lock.
    held.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(CryptdLogA("dropped line"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "waited in real time";
    // Must come before join, since the holder releases the lock and ends only after this signal.
    done.set_value();
    holder.join();
    // Once the lock is free, writing works again, and the dropped line was not kept for later.
    EXPECT_EQ(CryptdLogA("~written line"), 0);
    EXPECT_EQ(LogText(), "written line\n");
}

}  // namespace

namespace {

// Without its lock (the mutex could not be made) the log still writes, and says so on the standard output.
TEST_F(CryptdLog, WithoutTheLockLinesAreStillWrittenAndTheCauseIsPrinted) {
    // Gives up the existing mutexes, so that the Init below has to create them again and meets the
    // failure.
    CryptdLogRelease();
    standin::NamedObjectProvider* provider = standin::CurrentNamedObjectProvider();
    // With no provider, named objects cannot be created, and the error is 50, ERROR_NOT_SUPPORTED.
    standin::SetNamedObjectProvider(nullptr);
    // Capture starts before Init, because the creation failures are printed there and the lock
    // messages only on the write.
    testing::internal::CaptureStdout();
    CryptdLogInit();
    const int written = CryptdLogA("~unlocked");
    const std::string printed = testing::internal::GetCapturedStdout();
    // Restored before the checks, as the provider is shared by the whole process.
    standin::SetNamedObjectProvider(provider);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(LogText(), "unlocked\n");
    EXPECT_NE(printed.find("Failed to create gCryptdLogMute! (e=50)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Failed to create gCryptdMsgMute! (e=50)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("CryptdMutexLock(): hMutex is NULL.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("CryptdMutexUnlock(): hMutex is NULL.\n"), std::string::npos) << printed;
}

}  // namespace
