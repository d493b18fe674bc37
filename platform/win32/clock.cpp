/*
 * Keeps one process-wide tick count that either follows the steady clock or stands still until it
 * is moved, and wakes blocked waiters when it moves. The public functions forward to a single
 * ClockState. Waiters register a deadline there; an advance, a mode switch or the auto thread
 * collects the waiters concerned under the mutex and wakes them after releasing it. The time
 * readings are atomics and need no lock, while the deadline maps do.
 */
#include "platform/win32/clock.h"

#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/root.h"
#include "platform/win32/waiter.h"

namespace standin::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long nothing must have happened before the auto mode jumps, and how often it looks.
constexpr auto kQuietInterval = std::chrono::milliseconds(20);
constexpr auto kAutoLook = std::chrono::milliseconds(2);

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// Gives 100-ns ticks: 2 s and 500 ns become 20,000,000 + 5.
int64_t ReadClock(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<int64_t>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100;
}

Mode ModeFromEnvironment() {
    std::string value = EnvironmentValue(kClockVariable);
    if (value.empty() || value == "real") return Mode::Real;
    if (value == "manual") return Mode::Manual;
    if (value == "auto") return Mode::AutoAdvance;
    std::fprintf(stderr, "tessolink: unknown %s value \"%s\"; using the real clock\n", kClockVariable, value.c_str());
    return Mode::Real;
}

// The weak reference does not keep a waiter alive; CollectLocked skips one that is already gone.
struct Entry {
    int64_t deadline;
    std::weak_ptr<Waiter> waiter;
};

// Each registration sits in two maps, entries_ by token and byDeadline_ in time order, so both
// must change together under mutex_.
class ClockState {
public:
    ClockState()
        : mode_(static_cast<int>(ModeFromEnvironment())),
          realStartNs_(SteadyNanoseconds()),
          systemAtStart_(ReadClock(CLOCK_REALTIME) + 116444736000000000LL),
          bootAtStart_(ReadClock(CLOCK_BOOTTIME)) {
        lastActivityNs_ = realStartNs_.load();
        if (CurrentMode() == Mode::AutoAdvance) StartAutoThread();
    }

    Mode CurrentMode() const { return static_cast<Mode>(mode_.load(std::memory_order_acquire)); }

    // In real mode the reading is the distance from realStartNs_: 5,000,000 ns after it gives
    // 50,000 ticks.
    int64_t Now() const {
        if (CurrentMode() == Mode::Real) return (SteadyNanoseconds() - realStartNs_.load(std::memory_order_acquire)) / 100;
        return virtualNow_.load(std::memory_order_acquire);
    }

    // Real mode reads the machine's clock afresh, so an adjustment to that clock shows; the other
    // modes add progress to the value taken at the start.
    int64_t SystemTime() const {
        if (CurrentMode() == Mode::Real) return ReadClock(CLOCK_REALTIME) + 116444736000000000LL;
        return systemAtStart_ + Now();
    }

    int64_t SinceBoot() const { return bootAtStart_ + Now(); }

    void SetMode(Mode mode) {
        std::vector<std::shared_ptr<Waiter>> toWake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Mode old = CurrentMode();
            if (old == mode) return;
            if (old == Mode::Real) {
                // Now() has to run before mode_ changes, while it still computes the real reading
                // from which the virtual clock carries on.
                virtualNow_.store(Now(), std::memory_order_release);
            } else if (mode == Mode::Real) {
                // Shifts the start back so that real time resumes at the virtual reading: at
                // 30,000 ticks the start is placed 3,000,000 ns in the past.
                realStartNs_.store(SteadyNanoseconds() - virtualNow_.load() * 100, std::memory_order_release);
            }
            mode_.store(static_cast<int>(mode), std::memory_order_release);
            // Collects waiters whether due or not, because how long each should sleep depends on
            // the mode.
            CollectLocked(clock::kNever, toWake);
        }
        if (mode == Mode::AutoAdvance) StartAutoThread();
        NoteActivity();
        for (auto& waiter : toWake) waiter->WakeQuietly();
    }

    bool Advance(int64_t ticks) {
        std::vector<std::shared_ptr<Waiter>> toWake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (CurrentMode() == Mode::Real) return false;
            int64_t now = virtualNow_.load() + ticks;
            virtualNow_.store(now, std::memory_order_release);
            // A deadline equal to the new time counts as due: advancing 50 ms from 0 collects
            // deadlines up to and including 500,000 ticks.
            CollectLocked(now, toWake);
        }
        // Waking happens outside the lock, so a waiter that goes on to register or unregister does
        // not find mutex_ held by this thread.
        for (auto& waiter : toWake) waiter->WakeQuietly();
        return true;
    }

    uint64_t Register(int64_t deadline, const std::shared_ptr<Waiter>& waiter) {
        uint64_t token;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            token = ++lastToken_;
            entries_.emplace(token, Entry{deadline, waiter});
            byDeadline_.emplace(deadline, token);
        }
        // Not activity: a polled wait registers again every few milliseconds and must not keep the auto
        // mode from jumping.
        pendingChanged_.notify_all();
        return token;
    }

    // An unknown or already removed token is ignored.
    void Unregister(uint64_t token) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(token);
        if (it == entries_.end()) return;
        // Several waiters may share a deadline, so the range is searched for the row with this
        // token.
        auto range = byDeadline_.equal_range(it->second.deadline);
        for (auto d = range.first; d != range.second; ++d) {
            if (d->second == token) {
                byDeadline_.erase(d);
                break;
            }
        }
        entries_.erase(it);
    }

    // Waking a waiter does not remove its registration; it is counted until Unregister is called.
    size_t Pending() {
        std::lock_guard<std::mutex> lock(mutex_);
        return CountFiniteLocked();
    }

    bool WaitForPending(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return pendingChanged_.wait_for(lock, limit, [&] { return CountFiniteLocked() >= count; });
    }

    // The map is sorted, so if its last deadline is too early, the others are too.
    bool WaitForPendingFrom(int64_t deadline, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return pendingChanged_.wait_for(lock, limit, [&] {
            return !byDeadline_.empty() && byDeadline_.rbegin()->first >= deadline;
        });
    }

    void NoteActivity() { lastActivityNs_.store(SteadyNanoseconds(), std::memory_order_release); }
    // Holds are counted, so overlapping workers keep the auto mode from jumping until the last one
    // releases.
    void Hold() { holds_.fetch_add(1, std::memory_order_acq_rel); }
    void Release() {
        holds_.fetch_sub(1, std::memory_order_acq_rel);
        NoteActivity();
    }

private:
    // Only finite deadlines are registered.
    size_t CountFiniteLocked() const { return byDeadline_.size(); }

    // Every registered waiter whose deadline is at or before `limit` (kNever: all of them).
    void CollectLocked(int64_t limit, std::vector<std::shared_ptr<Waiter>>& out) {
        // Stops at the first deadline past the limit. The shared pointer taken here keeps the
        // waiter alive until the caller wakes it outside the lock.
        for (auto d = byDeadline_.begin(); d != byDeadline_.end() && (limit == kNever || d->first <= limit); ++d) {
            auto entry = entries_.find(d->second);
            if (entry == entries_.end()) continue;
            if (auto waiter = entry->second.waiter.lock()) out.push_back(std::move(waiter));
        }
    }

    void StartAutoThread() {
        // Takes mutex_ itself, so the caller must not hold it; SetMode calls this after its locked
        // block. The flag keeps a later switch to auto from starting a second thread.
        std::lock_guard<std::mutex> lock(mutex_);
        if (autoThreadStarted_) return;
        autoThreadStarted_ = true;
        // Lives as long as the process; it only looks at the clock's own state.
        std::thread([this] { AutoAdvanceLoop(); }).detach();
    }

    void AutoAdvanceLoop() {
        for (;;) {
            std::this_thread::sleep_for(kAutoLook);
            // The thread outlives a switch to another mode and merely idles until auto returns.
            if (CurrentMode() != Mode::AutoAdvance || holds_.load(std::memory_order_acquire) > 0) continue;
            int64_t quietFor = SteadyNanoseconds() - lastActivityNs_.load(std::memory_order_acquire);
            if (quietFor < std::chrono::duration_cast<std::chrono::nanoseconds>(kQuietInterval).count()) continue;
            std::vector<std::shared_ptr<Waiter>> toWake;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The mode is checked again under the lock, since SetMode may have changed it
                // after the first check.
                if (CurrentMode() != Mode::AutoAdvance) continue;
                auto earliest = byDeadline_.begin();
                if (earliest == byDeadline_.end() || earliest->first == kNever) continue;
                int64_t now = virtualNow_.load();
                // The clock only moves forward: a deadline already passed leaves it alone, yet its
                // waiter is still collected. At 1,000 with deadlines 4,000 and 9,000, it jumps to
                // 4,000 and wakes just the first.
                if (earliest->first > now) {
                    now = earliest->first;
                    virtualNow_.store(now, std::memory_order_release);
                }
                CollectLocked(now, toWake);
            }
            // The woken waiters get a quiet interval to react before the next jump.
            NoteActivity();
            for (auto& waiter : toWake) waiter->WakeQuietly();
        }
    }

    std::atomic<int> mode_;
    // The steady-clock reading at which the real-mode clock would read zero; SetMode moves it.
    std::atomic<int64_t> realStartNs_;
    // The reading in manual and auto mode, in 100-ns ticks.
    std::atomic<int64_t> virtualNow_{0};
    const int64_t systemAtStart_;
    const int64_t bootAtStart_;
    std::atomic<int64_t> lastActivityNs_{0};
    std::atomic<int> holds_{0};

    std::mutex mutex_;
    std::condition_variable pendingChanged_;
    uint64_t lastToken_ = 0;                     // guarded by mutex_
    std::map<uint64_t, Entry> entries_;          // guarded by mutex_
    std::multimap<int64_t, uint64_t> byDeadline_;  // guarded by mutex_
    bool autoThreadStarted_ = false;             // guarded by mutex_
};

ClockState& State() {
    // Never destroyed: threads may still wait while the process exits.
    static ClockState* state = new ClockState();
    return *state;
}

}  // namespace

Mode CurrentMode() { return State().CurrentMode(); }
void SetMode(Mode mode) { State().SetMode(mode); }
int64_t Now() { return State().Now(); }

int64_t DeadlineAfterMs(uint32_t timeoutMs) {
    if (timeoutMs == 0xFFFFFFFFu) return kNever;
    // The product is formed in 64 bits: the longest finite time-out, 4,294,967,294 ms, is
    // 42,949,672,940,000 ticks, far beyond 32 bits.
    return Now() + static_cast<int64_t>(timeoutMs) * kTicksPerMs;
}

bool Advance(uint64_t ms) {
    // Capping the step keeps the product within a quarter of the int64_t range, so neither the
    // cast nor the multiplication can overflow.
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX / kTicksPerMs / 4);
    if (ms > kLimit) ms = kLimit;
    return State().Advance(static_cast<int64_t>(ms) * kTicksPerMs);
}

int64_t SystemTimeTicks() { return State().SystemTime(); }
int64_t TicksSinceBoot() { return State().SinceBoot(); }
uint64_t MillisecondsSinceBoot() { return static_cast<uint64_t>(State().SinceBoot() / kTicksPerMs); }

WorkerHold::WorkerHold() { State().Hold(); }
WorkerHold::~WorkerHold() { State().Release(); }

void NoteActivity() { State().NoteActivity(); }
size_t PendingDeadlines() { return State().Pending(); }
bool WaitForPendingDeadlines(size_t count, std::chrono::milliseconds realLimit) {
    return State().WaitForPending(count, realLimit);
}

bool WaitForPendingDeadlineFrom(int64_t deadline, std::chrono::milliseconds realLimit) {
    return State().WaitForPendingFrom(deadline, realLimit);
}

namespace detail {
uint64_t RegisterDeadline(int64_t deadline, const std::shared_ptr<Waiter>& waiter) {
    return State().Register(deadline, waiter);
}
void UnregisterDeadline(uint64_t token) { State().Unregister(token); }
}  // namespace detail

}  // namespace standin::clock
