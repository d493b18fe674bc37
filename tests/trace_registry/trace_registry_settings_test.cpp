// The trace log's settings in HKLM "SOFTWARE\kvclog\<name>": the registry-driven open, the watcher's
// reload every 11 seconds of the process clock, and the close's delete by the registry's flag.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/clock.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "platform/win32/token.h"
#include "tests/support/test_environment.h"

namespace {

using namespace tessolink::trace;

// These tests open the trace themselves: the library's load hook must leave it closed.
__attribute__((constructor(102))) void DisableLoadHook() { setenv("TESSOLINK_NO_LOAD_HOOK", "1", 1); }

// Writes the settings as an administrator would (a plain user may not write HKLM).
void SetSetting(const char* name, const char16_t* value, DWORD type, DWORD data) {
    // The key is written while the thread impersonates the system account. RevertToSelf below ends
    // that, so the trace code under test runs as the plain user again.
    HANDLE system = standin::identity::control::CreateUserToken(standin::identity::kSystemSid);
    ASSERT_TRUE(ImpersonateLoggedOnUser(system));
    HKEY key = nullptr;
    std::string path = std::string("SOFTWARE\\kvclog\\") + name;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (type == REG_DWORD) {
        ASSERT_EQ(RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data),
                  ERROR_SUCCESS);
    } else {
        // A value that is not a DWORD gets the UTF-16 string "1": 4 bytes, the digit and its
        // terminator. The data argument is not used here.
        ASSERT_EQ(RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(u"1"), 4), ERROR_SUCCESS);
    }
    RegCloseKey(key);
    RevertToSelf();
    CloseHandle(system);
}

std::string LogFile(const std::string& name) {
    return standin::HostPath("C:\\Program Files\\Talmora\\KesvaClient\\logs\\trace\\" + name);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The watcher wakes every 300 ms of real time; give it a few seconds at most.
bool Eventually(const std::function<bool()>& condition) {
    // At most 600 rounds of 10 ms, about 6 seconds of real time, and it returns as soon as the
    // condition holds.
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        usleep(10000);
    }
    return false;
}

TEST(TraceRegistrySettings, ReadingGivesTheRegistryValuesOrTheDefaults) {
    uint64_t flag = 0;
    uint64_t size = 0;
    // Both variables start at 0, so the defaults must have been written by the call itself.
    TraceReadRegistrySettings("missing", &flag, &size);
    EXPECT_EQ(flag, 0x10Fu);
    EXPECT_EQ(size, 512u);
    SetSetting("set", u"flag", REG_DWORD, 0x3FF);
    SetSetting("set", u"size", REG_DWORD, 8);
    TraceReadRegistrySettings("set", &flag, &size);
    EXPECT_EQ(flag, 0x3FFu);
    EXPECT_EQ(size, 8u);
    SetSetting("text", u"flag", REG_SZ, 0);
    SetSetting("text", u"size", REG_DWORD, 2);
    TraceReadRegistrySettings("text", &flag, &size);
    // The variable still held 0x3FF from the read before, so 0x10F shows that the default is
    // stored anew. The size beside it is read normally: each value falls back on its own.
    EXPECT_EQ(flag, 0x10Fu) << "a value of another type is ignored";
    EXPECT_EQ(size, 2u);
    // Clearing the last error first makes sure the code checked below comes from this call.
    SetLastError(0);
    TraceReadRegistrySettings(nullptr, &flag, &size);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(TraceRegistrySettings, TheRegistryOpenNamesTheFileAndIdentAfterTheLog) {
    SetSetting("unit", u"flag", REG_DWORD, 0x1FF);
    // A size of 0 means no rotation, so the file is "unit.log" without a "_1" suffix.
    SetSetting("unit", u"size", REG_DWORD, 0);
    ASSERT_EQ(TraceLogOpenWithRegistry("unit", false), 1);
    TraceWrite(nullptr, 0, 7, kLevelInfo, "through the registry");
    TraceFlush();
    std::string text = testenv::ReadFile(LogFile("unit.log"));
    EXPECT_NE(text.find("[unit  7    info] through the registry"), std::string::npos) << text;
    // The log is still open here, so a second open must be refused rather than replace it.
    SetLastError(0);
    EXPECT_EQ(TraceLogOpenWithRegistry("unit", false), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    TraceLogClose();
    SetLastError(0);
    // The log is closed by now, so this refusal is due to the empty name and not to an open log.
    EXPECT_EQ(TraceLogOpenWithRegistry("", false), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(TraceRegistrySettings, TheWatcherAppliesAChangeAfterElevenSeconds) {
    // With the manual clock the reload becomes due only through Advance, while the watcher's wakes
    // still run in real time. Both are needed: advance the clock, then wait for a wake.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    SetSetting("watched", u"flag", REG_DWORD, 0x1FF);
    SetSetting("watched", u"size", REG_DWORD, 0);
    ASSERT_EQ(TraceLogOpenWithRegistry("watched", false), 1);
    const std::string file = LogFile("watched.log");
    SetSetting("watched", u"flag", REG_DWORD, 0x1FF | kTraceNoProcessId);
    standin::clock::Advance(10000);
    usleep(700000);  // two wakes of the watcher: not yet due
    // Staged lines are written out first, so that the missing text means no reload and not merely
    // a line still in memory.
    TraceFlush();
    EXPECT_EQ(testenv::ReadFile(file).find("setting changed at"), std::string::npos);
    // Together with the 10000 ms above this reaches the 11000 ms at which the reload is due.
    standin::clock::Advance(1000);
    EXPECT_TRUE(Eventually([&] { return testenv::ReadFile(file).find("setting changed at") != std::string::npos; }));
    std::string text = testenv::ReadFile(file);
    // 0x201ff is 0x1FF with kTraceNoProcessId added, so the line shows the new flag and not the
    // one used at the open.
    EXPECT_NE(text.find("type: 0x201ff size: 0 memory: "), std::string::npos) << text;  // the trace dialect's %x
    EXPECT_EQ(TraceFlags.load(), 0x1FFu | kTraceNoProcessId);

    // A flag without the file sink deletes the files.
    SetSetting("watched", u"flag", REG_DWORD, 0x0F);
    // The period starts again after a reload, so a full 11 seconds must pass before the next one.
    standin::clock::Advance(11000);
    EXPECT_TRUE(Eventually([&] { return !Exists(file); }));
    TraceLogClose();
}

TEST(TraceRegistrySettings, TheCloseDeletesTheFilesWhenTheRegistryFlagLacksTheFileSink) {
    SetSetting("closing", u"flag", REG_DWORD, 0x1FF);
    ASSERT_EQ(TraceLogOpenWithRegistry("closing", false), 1);
    TraceWrite(nullptr, 0, 1, kLevelInfo, "soon gone");
    TraceFlush();
    const std::string file = LogFile("closing_1.log");
    ASSERT_TRUE(Exists(file)) << "size 512 by default: rotated names";
    // The log was opened with 0x1FF, so the files can go only if the registry is read again after
    // the open. The new value 0x80F lacks the file sink.
    SetSetting("closing", u"flag", REG_DWORD, 0x80F);
    TraceLogClose();
    EXPECT_FALSE(Exists(file));

    // The counterpart: the flag keeps the file sink, so the file must outlive the close. No
    // TraceFlush is needed, as the close writes staged lines out.
    SetSetting("kept", u"flag", REG_DWORD, 0x1FF);
    ASSERT_EQ(TraceLogOpenWithRegistry("kept", false), 1);
    TraceWrite(nullptr, 0, 1, kLevelInfo, "stays");
    TraceLogClose();
    EXPECT_TRUE(Exists(LogFile("kept_1.log")));
}

}  // namespace
