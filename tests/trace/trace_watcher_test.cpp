// The watcher writes staged lines out once 100 ms passed without a write, waking every 300 ms of real
// time: the stand-in clock of the process does not drive it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "platform/win32/clock.h"
#include "tests/trace/trace_fixture.h"

namespace {

using namespace tessolink::trace;

bool EventuallyHolds(const std::string& name, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (tracetest::Read(name).find(text) != std::string::npos) return true;
        usleep(5000);
    }
    return false;
}

TEST(TraceWatcher, FlushesIdleLinesWithoutAFlushCall) {
    ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "idle.log", "tessolink", 0x1FF, 0), 1);
    TraceWrite(nullptr, 0, 1, kLevelInfo, "idle line");
    EXPECT_TRUE(EventuallyHolds("idle.log", "idle line"));
    TraceLogClose();
}

TEST(TraceWatcher, IsNoWaitOfTheStandInClock) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "clock.log", "tessolink", 0x1FF, 0), 1);
    TraceWrite(nullptr, 0, 1, kLevelInfo, "line under a manual clock");
    EXPECT_EQ(standin::clock::PendingDeadlines(), 0u);
    EXPECT_TRUE(EventuallyHolds("clock.log", "line under a manual clock"));
    TraceLogClose();
}

}  // namespace
