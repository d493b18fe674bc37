// The one clock: manual and auto-advance modes, and what they do to waits, Sleep and the system time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/root.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"

namespace {

using namespace std::chrono_literals;
namespace clk = standin::clock;

// A thread blocked in WaitForSingleObject(event, timeout); its result once it returns.
class BlockedWait {
public:
    BlockedWait(HANDLE event, DWORD timeout)
        : thread_([this, event, timeout] {
              result_ = WaitForSingleObject(event, timeout);
              endedAt_ = clk::Now();
              // Set last: whoever sees done_ as true also sees the result and the end time stored
              // before it.
              done_ = true;
          }) {}
    ~BlockedWait() {
        if (thread_.joinable()) thread_.join();
    }
    bool Done() const { return done_; }
    // Waits in real time for the thread to return; false when it did not within `limit`.
    bool Finish(std::chrono::milliseconds limit = 10s) {
        // The limit is measured on the steady clock because the clock under test may stand still
        // or jump.
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        // Joins just when the thread has reported its end, so a stuck wait gives false instead of
        // blocking here. After a success the thread is no longer joinable, so a second call would
        // throw.
        if (done_) thread_.join();
        return done_;
    }
    DWORD Result() const { return result_; }
    // The clock's reading when the wait returned.
    int64_t EndedAt() const { return endedAt_; }

private:
    std::atomic<int64_t> endedAt_{0};
    std::atomic<bool> done_{false};
    // The start value is neither WAIT_OBJECT_0 nor WAIT_TIMEOUT, so a result read too early
    // matches neither.
    std::atomic<DWORD> result_{0xDEADu};
    // Declared last so that the fields above are initialised before the thread starts and stores
    // into them.
    std::thread thread_;
};

TEST(ManualClock, AdvancingTwentySecondsTimesOutATwentySecondWait) {
    clk::SetMode(clk::Mode::Manual);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BlockedWait wait(event, 20000);
    // Until the wait has registered its deadline, advancing the clock would not bring it closer to
    // its end.
    ASSERT_TRUE(clk::WaitForPendingDeadlines(1));

    EXPECT_TRUE(clk::Advance(19999));
    // A real pause gives a wait that ended too early the time to report it. Without it, Done could
    // be false just because the thread had not run yet.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(wait.Done()) << "returned before its deadline";

    EXPECT_TRUE(clk::Advance(1));
    ASSERT_TRUE(wait.Finish());
    EXPECT_EQ(wait.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(ManualClock, TheClockStandsStillUntilAdvanced) {
    clk::SetMode(clk::Mode::Manual);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BlockedWait wait(event, 10);
    // Ten times the 10 ms of the wait, so a wait that followed real time would have ended by now.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(wait.Done()) << "a 10 ms wait ended in real time";
    // The event is manual-reset and stays set, so the result is the same even if the thread
    // reaches its wait after this call.
    SetEvent(event);
    ASSERT_TRUE(wait.Finish());
    EXPECT_EQ(wait.Result(), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(ManualClock, SleepEndsWhenTheClockPassesItsEnd) {
    clk::SetMode(clk::Mode::Manual);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        Sleep(5000);
        woke = true;
    });
    ASSERT_TRUE(clk::WaitForPendingDeadlines(1));
    // 4000 ms leave the sleeper 1000 ms short of its 5000; the second advance reaches the end
    // exactly.
    clk::Advance(4000);
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(woke);
    clk::Advance(1000);
    sleeper.join();
    EXPECT_TRUE(woke);
}

TEST(ManualClock, TickCountsCounterAndSystemTimeMoveWithTheClock) {
    clk::SetMode(clk::Mode::Manual);
    FILETIME before{}, after{};
    LARGE_INTEGER counterBefore{}, counterAfter{}, frequency{};
    GetSystemTimeAsFileTime(&before);
    ULONGLONG ticksBefore = GetTickCount64();
    QueryPerformanceCounter(&counterBefore);
    QueryPerformanceFrequency(&frequency);
    // Real time passes between the readings. If one of the clocks followed it, its difference
    // would exceed the exact 1500 ms expected below.
    std::this_thread::sleep_for(20ms);

    clk::Advance(1500);
    GetSystemTimeAsFileTime(&after);
    QueryPerformanceCounter(&counterAfter);
    EXPECT_EQ(standin::FileTimeToTicks(after) - standin::FileTimeToTicks(before), 1500 * clk::kTicksPerMs);
    EXPECT_EQ(GetTickCount64() - ticksBefore, 1500u);
    // Ten million counts a second are 100 ns each, the unit of FILETIME, so the counter and the
    // system time must both move by the same number of ticks.
    EXPECT_EQ(frequency.QuadPart, 10000000);
    EXPECT_EQ(counterAfter.QuadPart - counterBefore.QuadPart, 1500 * clk::kTicksPerMs);

    // The system time starts from the real time.
    auto realNow = std::chrono::system_clock::now().time_since_epoch();
    // Microseconds times 10 give 100 ns units, and the added constant moves the origin from the
    // Unix epoch to that of FILETIME. The comparison allows 60 seconds of difference.
    int64_t realTicks = std::chrono::duration_cast<std::chrono::microseconds>(realNow).count() * 10 + standin::kUnixEpochAsFileTime;
    EXPECT_LT(std::llabs(standin::FileTimeToTicks(before) - realTicks), 60 * clk::kTicksPerSecond);
}

TEST(ManualClock, AdvanceIsRefusedInRealMode) {
    clk::SetMode(clk::Mode::Real);
    EXPECT_FALSE(clk::Advance(1000));
}

TEST(AutoClock, ATwentySecondWaitTimesOutAtOnce) {
    clk::SetMode(clk::Mode::AutoAdvance);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Read before the thread starts, so the clock must have moved by at least the full 20000 ms
    // once the wait has timed out.
    int64_t start = clk::Now();
    auto realStart = std::chrono::steady_clock::now();
    BlockedWait wait(event, 20000);
    // Five real seconds are far less than the 20 of the wait, so it can pass just if the clock
    // jumped.
    ASSERT_TRUE(wait.Finish(5s));
    EXPECT_EQ(wait.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(clk::Now() - start, 20000 * clk::kTicksPerMs);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 5s);
    CloseHandle(event);
}

TEST(AutoClock, AWorkerHoldingTheClockStopsTheJump) {
    clk::SetMode(clk::Mode::AutoAdvance);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Taken before the wait starts, because in this mode the clock could otherwise jump as soon as
    // the deadline appears.
    auto hold = std::make_unique<clk::WorkerHold>();
    BlockedWait wait(event, 20000);
    // With the deadline known to be pending, the pause that follows tests the hold and not a
    // thread that was slow to start.
    ASSERT_TRUE(clk::WaitForPendingDeadlines(1));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(wait.Done()) << "the clock jumped while a worker held it";

    hold.reset();
    ASSERT_TRUE(wait.Finish(5s));
    EXPECT_EQ(wait.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(AutoClock, JumpsToTheEarliestDeadlineFirst) {
    clk::SetMode(clk::Mode::AutoAdvance);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int64_t start = clk::Now();
    // Both waits must have taken their deadlines before the clock may jump; on a loaded machine the
    // second thread could otherwise start only after the jump to the first deadline.
    auto hold = std::make_unique<clk::WorkerHold>();
    // The long wait is started first, so ending in order of start would not pass for ending in
    // order of deadline.
    BlockedWait longWait(event, 60000);
    BlockedWait shortWait(event, 3000);
    ASSERT_TRUE(clk::WaitForPendingDeadlines(2));
    hold.reset();
    ASSERT_TRUE(shortWait.Finish(5s));
    ASSERT_TRUE(longWait.Finish(5s));
    EXPECT_EQ(shortWait.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(longWait.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
    // The end time is the clock's reading taken by the waiting thread. It must lie from 3000 up to
    // but not including 60000 ms, which shows that the clock stopped at the short deadline before
    // going on to the long one.
    EXPECT_GE(shortWait.EndedAt() - start, 3000 * clk::kTicksPerMs);
    EXPECT_LT(shortWait.EndedAt() - start, 60000 * clk::kTicksPerMs);
    EXPECT_GE(longWait.EndedAt() - start, 60000 * clk::kTicksPerMs);
    CloseHandle(event);
}

TEST(RealClock, ShortTimeOutsPassInRealTime) {
    clk::SetMode(clk::Mode::Real);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    // There is just a lower bound, since a loaded machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    CloseHandle(event);
}

}  // namespace

namespace {

// Each test runs in its own process, so the clock is first used here.
TEST(ClockMode, ComesFromTheEnvironmentAtFirstUse) {
    // Must come before the first use of the clock. The test makes no SetMode call, so the mode it
    // finds comes from the variable.
    setenv(standin::kClockVariable, "manual", 1);
    EXPECT_EQ(clk::CurrentMode(), clk::Mode::Manual);
    int64_t start = clk::Now();
    std::this_thread::sleep_for(20ms);
    // Checks the effect as well as the reported mode: 20 ms of real time must leave the reading
    // unchanged.
    EXPECT_EQ(clk::Now(), start);
}

}  // namespace
