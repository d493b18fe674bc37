// Kernel objects against each other across threads: events, WaitForMultipleObjects, mutex abandonment,
// handles closed during a wait, threads, timers, semaphores, critical sections and the polled seam.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/events.h"
#include "platform/win32/interlocked.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/object_names.h"
#include "platform/win32/semaphores.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/waitable_timers.h"

namespace {

using namespace std::chrono_literals;
namespace clk = standin::clock;

constexpr DWORD kTimeout = static_cast<DWORD>(WAIT_TIMEOUT);

// Waits in real time until `done` holds; false when it did not within 10 s.
template <class Predicate>
bool Eventually(Predicate done) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct EventCase {
    const char* name;
    BOOL manualReset;
    int releasedBySet;       // waiters a single SetEvent releases, of two
    bool signalledAfterWait;
};

// Two threads block on one event and a single SetEvent follows. The auto-reset event lets one
// through and is consumed by it; the manual-reset event lets both through and stays signalled.
TEST(Events, SetReleasesOneWaiterOfAnAutoResetEventAndAllOfAManualOne) {
    const EventCase cases[] = {
        {"auto-reset", FALSE, 1, false},
        {"manual-reset", TRUE, 2, true},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = CreateEventW(nullptr, c.manualReset, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i) {
            waiters.emplace_back([&] {
                if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
            });
        }
        // The pause gives both threads time to block, so the zero below shows that an unsignalled
        // event holds them.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(released, 0);
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(Eventually([&] { return released >= c.releasedBySet; }));
        // Reaching the expected count is not enough: this pause gives a wrongly released second
        // waiter time to show up before the exact comparison.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(released, c.releasedBySet);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.signalledAfterWait ? WAIT_OBJECT_0 : kTimeout);
        // The second waiter of the auto-reset event is still blocked and would hang the join, so
        // the event is set until both are through. In the manual-reset case the count is already 2
        // and the loop is skipped.
        while (released < 2) {
            SetEvent(event);
            std::this_thread::sleep_for(1ms);
        }
        for (auto& t : waiters) t.join();
        // The loop above may set the event once more after the last waiter has gone through, so it
        // is reset before the final check.
        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), kTimeout);
        CloseHandle(event);
    }
}

TEST(Events, NamedObjectsAreRefusedUntilAProviderIsInstalled) {
    // The platform installs its cross-process provider when it loads; take it away for this test.
    standin::SetNamedObjectProvider(nullptr);
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Global\\tessolink-test"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Global\\tessolink-test"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "m"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // An empty name is an unnamed object.
    HANDLE unnamed = CreateEventW(nullptr, TRUE, FALSE, u"");
    EXPECT_NE(unnamed, nullptr);
    CloseHandle(unnamed);
}

// A provider that hands out local events, remembering the names, to show the seam's contract.
class RecordingProvider : public standin::NamedObjectProvider {
public:
    standin::NamedObjectResult CreateEvent(std::u16string_view name, const SECURITY_ATTRIBUTES*, bool manualReset,
                                           bool initialState) override {
        // The existing object is returned together with ERROR_ALREADY_EXISTS, because that code
        // accompanies a successful create. There is one slot and the name is not compared, so a
        // second create gets the first event whatever it is called.
        if (event_ != nullptr) return {event_, ERROR_ALREADY_EXISTS};
        // The view is copied into a string, since the text behind it need not outlive the call.
        lastName_ = name;
        event_ = std::make_shared<standin::LocalEvent>(manualReset, initialState);
        return {event_, ERROR_SUCCESS};
    }
    standin::NamedObjectResult OpenEvent(std::u16string_view, DWORD) override {
        if (event_ == nullptr) return {nullptr, ERROR_FILE_NOT_FOUND};
        return {event_, ERROR_SUCCESS};
    }
    standin::NamedObjectResult CreateMutex(std::u16string_view, const SECURITY_ATTRIBUTES*, bool) override {
        // A refusal with its own code lets the test see that the provider's error reaches
        // GetLastError unchanged.
        return {nullptr, ERROR_ACCESS_DENIED};
    }
    standin::NamedObjectResult OpenMutex(std::u16string_view, DWORD) override { return {nullptr, ERROR_FILE_NOT_FOUND}; }
    standin::NamedObjectResult CreateSemaphore(std::u16string_view, const SECURITY_ATTRIBUTES*, LONG, LONG) override {
        return {nullptr, ERROR_ACCESS_DENIED};
    }
    standin::NamedObjectResult OpenSemaphore(std::u16string_view, DWORD) override { return {nullptr, ERROR_FILE_NOT_FOUND}; }
    standin::NamedObjectResult CreateWaitableTimer(std::u16string_view, const SECURITY_ATTRIBUTES*, bool) override {
        return {nullptr, ERROR_ACCESS_DENIED};
    }
    standin::NamedObjectResult OpenWaitableTimer(std::u16string_view, DWORD) override {
        return {nullptr, ERROR_FILE_NOT_FOUND};
    }
    std::u16string lastName_;

private:
    std::shared_ptr<standin::LocalEvent> event_;
};

// Opening fails before anything is created, the first create makes the event, and the second gets
// a handle to that same event.
TEST(Events, NamedCreateAndOpenGoThroughTheProvider) {
    RecordingProvider provider;
    standin::SetNamedObjectProvider(&provider);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Global\\e"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The name goes in as narrow text here, and the provider must still see it as UTF-16.
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "Global\\e");
    ASSERT_NE(first, nullptr);
    // The failed open left ERROR_FILE_NOT_FOUND behind, so this shows that a successful create
    // sets the last error as well.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(provider.lastName_, u"Global\\e");
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, u"Global\\e");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Setting the event through one handle and seeing it through the other proves that both refer
    // to one object.
    SetEvent(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);

    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\m"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(first);
    CloseHandle(second);
    // The provider is a local of this test, so it is taken out before it goes out of scope.
    standin::SetNamedObjectProvider(nullptr);
}

TEST(WaitForMultipleObjects, AnyReportsTheLowestSignalledIndex) {
    HANDLE events[3];
    for (HANDLE& e : events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), kTimeout);
    // Index 2 is set before index 1, yet 1 is reported first: position in the array decides, not
    // the order of signalling. The events are auto-reset and each wait takes just the one it
    // reports, so 2 is left for the next wait and nothing for the one after.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), kTimeout);

    // The waits so far returned at once; this one has to be woken while it is blocked.
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        SetEvent(events[0]);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10000), WAIT_OBJECT_0);
    setter.join();
    for (HANDLE e : events) CloseHandle(e);
}

TEST(WaitForMultipleObjects, AllWaitsForEveryObjectAndTakesThemAtOnce) {
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), kTimeout);
    // A wait-all that could not finish took nothing.
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);

    // 0xDEAD is no result the wait can give here, so as long as it stands the waiter has not
    // returned.
    std::atomic<DWORD> result{0xDEADu};
    std::thread waiter([&] { result = WaitForMultipleObjects(2, events, TRUE, INFINITE); });
    SetEvent(events[0]);
    // With one of the two events set, the waiter must stay blocked. Setting the second completes
    // the wait, which then consumes both, as the two time-outs below show.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(result, 0xDEADu);
    SetEvent(events[1]);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), kTimeout);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), kTimeout);
    for (HANDLE e : events) CloseHandle(e);
}

TEST(WaitForMultipleObjects, RefusesBadArguments) {
    // The event is signalled from the start, so a wait that overlooked a bad argument would
    // succeed at once and not return WAIT_FAILED. This also shows that the handles are checked
    // before any state is: in the closed-handle row the valid first handle is already signalled.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS));
    struct Case {
        const char* name;
        std::vector<HANDLE> handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
        {"too many handles", std::vector<HANDLE>(65, event), FALSE, ERROR_INVALID_PARAMETER},
        {"the same object twice in a wait-all", {event, duplicate}, TRUE, ERROR_INVALID_PARAMETER},
        {"a closed handle", {event, reinterpret_cast<HANDLE>(0x7FFF0)}, FALSE, ERROR_INVALID_HANDLE},
        {"a null handle", {nullptr}, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The same object twice is fine for a wait-any.
    HANDLE twice[] = {event, duplicate};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(duplicate);
    CloseHandle(event);
}

// The owner thread ends holding the mutex. The next taker still gets it, but is told through
// WAIT_ABANDONED_0 that the state it guards may be unfinished.
TEST(Mutexes, AMutexLeftByAnEndedThreadIsAbandonedOnce) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        // Taken twice and released by nobody: the thread's end must give up both takes together.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive
    });
    owner.join();
    // The other event stays unsignalled, so the mutex at index 1 must be the one reported, and the
    // index has to be added to the abandoned code too.
    HANDLE both[] = {other, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    // Taken now by this thread, and no longer abandoned for the next taker.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(other);
    CloseHandle(mutex);
}

TEST(Mutexes, OnlyTheOwnerMayReleaseAndEachTakeNeedsItsRelease) {
    // TRUE makes this thread the owner already, so the wait below is its second take and two
    // releases are due. After the first release another thread still times out; after the second
    // the mutex is free, and a third release fails because nobody owns it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    std::thread stranger([&] {
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
        EXPECT_EQ(WaitForSingleObject(mutex, 0), kTimeout);
    });
    stranger.join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread taker([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), kTimeout); });
    taker.join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    std::thread later([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        ReleaseMutex(mutex);
    });
    later.join();
    CloseHandle(mutex);
}

// A wait holds on to the object and not to the handle value. The handle is closed while a thread
// waits on it, and setting the event through a duplicate still has to wake that thread.
TEST(Handles, AHandleClosedDuringAWaitLeavesTheWaitOnItsObject) {
    // The manual clock never reaches the time-out; it only shows when the wait has begun.
    clk::SetMode(clk::Mode::Manual);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE keeper = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &keeper, 0, FALSE, DUPLICATE_SAME_ACCESS));
    std::atomic<DWORD> result{0xDEADu};
    std::thread waiter([&] { result = WaitForSingleObject(event, 60000); });
    // A pending deadline means that the waiter has entered its timed wait, so the close below
    // really falls within it.
    EXPECT_TRUE(clk::WaitForPendingDeadlines(1));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetEvent(keeper);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    CloseHandle(keeper);
}

// No duplicate exists here, so after the close nothing but the wait keeps the event alive. The
// clock then moves by exactly the waiter's 5000 ms, and the wait must end in a plain time-out.
TEST(Handles, TheLastHandleClosedDuringATimedWaitIsSafe) {
    clk::SetMode(clk::Mode::Manual);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{0xDEADu};
    std::thread waiter([&] { result = WaitForSingleObject(event, 5000); });
    ASSERT_TRUE(clk::WaitForPendingDeadlines(1));
    EXPECT_TRUE(CloseHandle(event));
    clk::Advance(5000);
    waiter.join();
    EXPECT_EQ(result, kTimeout);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

// Holds its thread until the gate opens, so that a test can look at it while it is running, then
// ends with the fixed code 42. The gate belongs to the caller and must outlive the thread.
DWORD ReturnParameter(void* parameter) {
    auto* gate = static_cast<std::atomic<bool>*>(parameter);
    while (!gate->load()) std::this_thread::sleep_for(1ms);
    return 42;
}

unsigned CrtRoutine(void* parameter) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(parameter)); }

TEST(Threads, TheHandleIsSignalledWhenTheThreadEndsWithItsExitCode) {
    std::atomic<bool> gate{false};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReturnParameter, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // The gate is still closed, so the thread can't have ended, and its exit code reads
    // STILL_ACTIVE.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), kTimeout);
    gate = true;
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);

    unsigned crtId = 0;
    // The number 7 travels in the pointer itself and comes back as the exit code. The handle is
    // returned as an integer, hence the casts, and the caller has to close it.
    uintptr_t crt = _beginthreadex(nullptr, 0, CrtRoutine, reinterpret_cast<void*>(7), 0, &crtId);
    ASSERT_NE(crt, 0u);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(crt), 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(reinterpret_cast<HANDLE>(crt), &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(reinterpret_cast<HANDLE>(crt));
}

TEST(Threads, ASuspendedThreadRunsOnlyAfterResume) {
    // The gate is open from the start, so suspension alone holds the thread back.
    std::atomic<bool> gate{true};
    HANDLE thread = CreateThread(nullptr, 64 * 1024, ReturnParameter, &gate, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 30), kTimeout);
    // ResumeThread returns the suspend count from before the call: 1 for the suspended thread, and
    // 0 below once it has ended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
}

TEST(Threads, ExitWorkRunsBeforeTheHandleIsSignalled) {
    std::atomic<bool> ran{false};
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            // The callback is registered from within the thread that is to run it. The test reads
            // the flag right after the wait, without polling, so the callback must have finished
            // before the handle was signalled.
            standin::AtCurrentThreadExit([p] { static_cast<std::atomic<bool>*>(p)->store(true); });
            return 0;
        },
        &ran, 0, &id);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    // Threads not started here get a thread object too; its duplicate is signalled when they end.
    HANDLE foreign = nullptr;
    std::thread plain([&] {
        // GetCurrentThread gives a pseudo-handle that means whichever thread uses it. It has to be
        // duplicated inside this thread to become a handle that the test can wait on.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &foreign, 0, FALSE, DUPLICATE_SAME_ACCESS);
    });
    plain.join();
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(WaitForSingleObject(foreign, 10000), WAIT_OBJECT_0);
    CloseHandle(foreign);
    CloseHandle(thread);
    CloseHandle(done);
}

// The timer is auto-reset, due after 2 s and then every 2000 ms, so the waiter should pass at 2, 4
// and 6 s of the manual clock.
TEST(WaitableTimers, ARelativeTimerWithAPeriodFiresEveryPeriod) {
    clk::SetMode(clk::Mode::Manual);
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER due{};
    // A negative due time is relative and counts in units of 100 ns: 20000000 of them make 2 s.
    // The period in the next call is in milliseconds.
    due.QuadPart = -20000000;  // 2 s
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 2000, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), kTimeout);

    std::atomic<int> fired{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; ++i) {
            if (WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) ++fired;
        }
    });
    for (int i = 1; i <= 3; ++i) {
        // The clock is moved only once a deadline is pending. Each round then steps to 1 ms before
        // the expiry, checks that nothing has fired, and adds the last millisecond.
        ASSERT_TRUE(clk::WaitForPendingDeadlines(1));
        clk::Advance(1999);
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(fired, i - 1);
        clk::Advance(1);
        ASSERT_TRUE(Eventually([&] { return fired == i; }));
    }
    waiter.join();
    // Periods nobody waited for collapse into one expiry.
    clk::Advance(10000);
    // The 10 s just passed span five periods, but an auto-reset timer holds a single signal, so
    // the first wait takes it and the second times out.
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(timer, 0), kTimeout);
    ASSERT_TRUE(CancelWaitableTimer(timer));
    clk::Advance(10000);
    EXPECT_EQ(WaitForSingleObject(timer, 0), kTimeout);
    CloseHandle(timer);
}

TEST(WaitableTimers, AnAbsoluteDueTimeAndAManualResetTimerStaySignalled) {
    clk::SetMode(clk::Mode::Manual);
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER due{};
    due.QuadPart = standin::FileTimeToTicks(now) + 3 * clk::kTicksPerSecond;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    clk::Advance(2999);
    EXPECT_EQ(WaitForSingleObject(timer, 0), kTimeout);
    clk::Advance(1);
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    // A manual-reset timer is not consumed by a wait, so the same expiry satisfies a second one.
    EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
    // Setting it again clears the state.
    due.QuadPart = -10000000;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    EXPECT_EQ(WaitForSingleObject(timer, 0), kTimeout);
    // A completion routine would need an APC, which the stand-ins do not have.
    EXPECT_FALSE(SetWaitableTimer(timer, &due, 0, [](void*, DWORD, DWORD) {}, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    CloseHandle(timer);
}

TEST(Semaphores, CountsBetweenZeroAndTheMaximum) {
    // The count starts at 1 with a maximum of 2. One wait brings it to 0, releasing 2 fills it,
    // and one more release must be refused. An initial count of 3 above a maximum of 2 is refused
    // at creation.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), kTimeout);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(semaphore);
}

TEST(SignalObjectAndWait, SignalsOneObjectThenWaitsOnTheOther) {
    HANDLE toSignal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE toWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The partner sets the second event only after it has seen the first, so the call below can
    // succeed only if it signals before it waits.
    std::thread partner([&] {
        if (WaitForSingleObject(toSignal, 10000) == WAIT_OBJECT_0) SetEvent(toWait);
    });
    EXPECT_EQ(SignalObjectAndWait(toSignal, toWait, 10000, FALSE), WAIT_OBJECT_0);
    partner.join();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    // Signalling a mutex means releasing it, which this thread can't do as it doesn't own it. The
    // event to wait on is still set, so the failure comes from the signalling half.
    EXPECT_EQ(SignalObjectAndWait(mutex, toWait, 0, FALSE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
    CloseHandle(toSignal);
    CloseHandle(toWait);
}

// A polled object whose state nobody signals: the wait must look at it again by itself.
class Flag : public standin::PolledWaitable {
public:
    const char* KindName() const override { return "test flag"; }
    standin::AcquireResult TryAcquire(DWORD) override {
        bool expected = true;
        // The flag is tested and cleared in one atomic step, so two waiters can't both take it. It
        // acts like an auto-reset event.
        return set.compare_exchange_strong(expected, false) ? standin::AcquireResult::Acquired
                                                            : standin::AcquireResult::NotSignalled;
    }
    // Called when a wait has taken this object but can't complete, so the flag must go back to set
    // for the next wait.
    void UndoAcquire(DWORD) override { set = true; }
    std::atomic<bool> set{false};
};

TEST(PolledObjects, AWaitMixingThemPollsAndKeepsToTheClock) {
    clk::SetMode(clk::Mode::Manual);
    // The test keeps its own reference beside the handle, so it can set and read the flag
    // directly.
    auto flag = std::make_shared<Flag>();
    HANDLE polled = standin::InsertHandle(flag);
    HANDLE local = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {local, polled};

    std::atomic<DWORD> result{0xDEADu};
    std::thread waiter([&] { result = WaitForMultipleObjects(2, both, FALSE, 5000); });
    // The manual clock stands still, so the 5000 ms can't run out; the waiter must find the flag
    // by looking again in real time.
    std::this_thread::sleep_for(20ms);
    flag->set = true;  // no wake-up: found by polling
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(flag->set);

    std::thread timesOut([&] { result = WaitForMultipleObjects(2, both, FALSE, 5000); });
    // The flag is clear now, so this wait can end only when the clock reaches its deadline.
    ASSERT_TRUE(clk::WaitForPendingDeadlines(1));
    clk::Advance(5000);
    timesOut.join();
    EXPECT_EQ(result, kTimeout);

    // A wait-all gives back the polled object when the local one is not there.
    flag->set = true;
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), kTimeout);
    EXPECT_TRUE(flag->set);
    SetEvent(local);
    // With both objects there, the wait-all succeeds and takes them, which clears the flag.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(flag->set);
    CloseHandle(local);
    CloseHandle(polled);
}

TEST(CriticalSections, AreReentrantAndExcludeOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSectionAndSpinCount(&section, 4000);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // The section has been entered twice by this thread, so two leaves must follow; with only one,
    // the worker threads below would block for good.
    EXPECT_EQ(section.RecursionCount, 2);
    std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(&section)); });
    other.join();
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);

    // This counter is a plain variable that only the section protects, so a lost update would
    // leave it short of 8 × 2000 = 16000. The interlocked counter beside it must reach the same
    // total.
    long counter = 0;
    volatile LONG atomicCounter = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&] {
            for (int j = 0; j < 2000; ++j) {
                standin::CriticalSectionLock lock(section);
                ++counter;
                InterlockedIncrement(&atomicCounter);
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, 16000);
    EXPECT_EQ(atomicCounter, 16000);
    DeleteCriticalSection(&section);
}

}  // namespace

namespace {

// The flag is never set, so the wait must run to its 30000 ms time-out. In this mode the clock has
// to jump there although the wait is polling, which is why less than 5 s of real time may pass.
TEST(PolledObjects, AWaitOnThemStillLetsTheAutoClockJump) {
    clk::SetMode(clk::Mode::AutoAdvance);
    auto flag = std::make_shared<Flag>();
    HANDLE polled = standin::InsertHandle(flag);
    auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(polled, 30000), kTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 5s);
    CloseHandle(polled);
}

}  // namespace
