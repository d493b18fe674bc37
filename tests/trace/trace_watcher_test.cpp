// The watcher writes staged lines out once 100 ms passed without a write; it wakes every 300 ms of the
// process's clock, here a manual one.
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

TEST(TraceWatcher, FlushesIdleLinesWhenItWakes) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    ASSERT_EQ(TraceLogOpen(tracetest::Folder().c_str(), "idle.log", "tessolink", 0x1FF, 0), 1);
    TraceWrite(nullptr, 0, 1, kLevelInfo, "idle line");
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    EXPECT_EQ(tracetest::Read("idle.log"), "") << "staged until the watcher wakes";
    ASSERT_TRUE(standin::clock::Advance(300));
    EXPECT_TRUE(EventuallyHolds("idle.log", "idle line"));
    TraceLogClose();
}

}  // namespace
