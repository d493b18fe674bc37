// The outside hook and the crash hook.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "common/tessolink/runtime/trace_format.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/root.h"
#include "tests/support/test_environment.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;

// Holds its own copies of the texts, so a test can look at them after the callback has returned.
struct Seen {
    int calls = 0;
    std::string name;
    int line = 0;
    std::string level;
    std::string message;
    size_t dumpLength = 0;
};
// Shared by the callback and the test; calls tells whether the callback ran at all, as the other
// fields keep their last values.
Seen g_seen;

// Turns the va_list into text here, while the caller's arguments are still alive. The new Seen is
// built in full before it is assigned, so the old count can be read for the new one.
void Record(void* /*context*/, const void* /*dump*/, size_t dumpLength, const char* name, int line,
            const char* level, const char* format, va_list arguments) {
    char text[256];
    TraceFormatMessage(text, sizeof text, format, arguments);
    g_seen = Seen{g_seen.calls + 1, name, line, level, text, dumpLength};
}

// The order matters: the calls before TraceSetHook and after its removal must leave the count
// alone, and the one between them must raise it to 1.
TEST(TraceHook, PassesTheLineAndItsArgumentsToTheCallback) {
    uint64_t value = 0x1122334455667788ull;
    EXPECT_EQ(TraceReadHookValue(), 0u) << "no context yet";
    TraceCallHook(nullptr, 0, "n", 1, kLevelInfo, "ignored");
    EXPECT_EQ(g_seen.calls, 0);

    // The context is a pointer to the value, and TraceReadHookValue reads the 64 bits behind it.
    TraceSetHook(&value, Record);
    EXPECT_EQ(TraceReadHookValue(), 0x1122334455667788ull);
    const char dump[3] = {1, 2, 3};
    TraceCallHook(dump, sizeof dump, "Connect", 42, kLevelWarning, "%s has %d", "tunnel", 7);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.name, "Connect");
    EXPECT_EQ(g_seen.line, 42);
    EXPECT_EQ(g_seen.level, "warning");
    EXPECT_EQ(g_seen.message, "tunnel has 7");
    EXPECT_EQ(g_seen.dumpLength, 3u);

    // The context points to a local variable, so the hook has to be removed before the test
    // returns.
    TraceSetHook(nullptr, nullptr);
    TraceCallHook(nullptr, 0, "n", 1, kLevelInfo, "ignored");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(TraceReadHookValue(), 0u);
}

TEST(TraceCrashHook, LogsTheExecutableClosesTheLogAndWritesNoDump) {
    ASSERT_EQ(
        TraceLogOpen(tracetest::Folder().c_str(), "crash.log", "tessolink", 0x1FF | kTraceCrashFilter, 0), 1);
    EXPECT_EQ(TraceCrashDumpFilter(nullptr), 0);
    EXPECT_EQ(TraceFlags.load(), 0u) << "the log is closed";
    const std::vector<std::string> lines = tracetest::Lines(tracetest::Read("crash.log"));
    // The open header, the line with the executable's path, and the closing line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("[tessolink  400    info] " + testenv::HostExePath()), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("trace stopped"), std::string::npos);
    for (const std::string& file : testenv::ListFiles(standin::Root())) {
        EXPECT_FALSE(file.ends_with(".dmp")) << file;
    }
}

}  // namespace
