// The one clock of a process. Every time-out of the stand-ins (waits, Sleep, waitable timers, pipe and
// connect time-outs) and every tick count and system time they hand out read it.
//
// Three modes, chosen from TESSOLINK_CLOCK ("real", "manual" or "auto") at first use, or by a test:
//   real    the clock follows the machine's monotonic clock; waits sleep in real time.
//   manual  the clock stands still until a test calls Advance(ms); Advance wakes every waiter whose
//           deadline has passed.
//   auto    like manual, but when nothing was signalled for a short real interval and no stand-in worker
//           doing real I/O holds the clock (WorkerHold), the clock jumps to the earliest deadline.
// In manual and auto mode the system time advances with the clock from the real time at which the clock
// started, so time stamps stay plausible.
//
// Units: the clock counts 100-ns ticks from the moment the process first used it.
//
// For authors of waits: block through standin::Waiter (waiter.h), which registers its deadline here so
// that Advance and the auto mode find it. A wait that blocks any other way does not see the clock move.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace standin::clock {

enum class Mode { Real, Manual, AutoAdvance };

inline constexpr int64_t kTicksPerMs = 10000;
inline constexpr int64_t kTicksPerSecond = 10000000;
// A deadline that never comes.
inline constexpr int64_t kNever = INT64_MAX;

Mode CurrentMode();

// Test control: switches the mode. Switching from real keeps the clock's current reading; every waiter
// re-reads its deadline in the new mode.
void SetMode(Mode mode);

// 100-ns ticks since the clock started; never goes backwards.
int64_t Now();

// The deadline `timeoutMs` from now; kNever for INFINITE (0xFFFFFFFF).
int64_t DeadlineAfterMs(uint32_t timeoutMs);

// Manual and auto mode: moves the clock forward and wakes every waiter whose deadline has passed.
// Returns false (and does nothing) in real mode, where time cannot be pushed.
bool Advance(uint64_t ms);

// The system time as a FILETIME value (100-ns units since 1601-01-01 UTC), advancing with the clock.
int64_t SystemTimeTicks();

// Time since the system started (the machine's boot time plus the clock's progress), in 100-ns ticks
// and in milliseconds.
int64_t TicksSinceBoot();
uint64_t MillisecondsSinceBoot();

// Held by a stand-in worker while it does real I/O on behalf of a waiter (a socket read, a child
// process): the auto mode does not jump while any hold exists. Releasing a hold counts as activity.
class WorkerHold {
public:
    WorkerHold();
    ~WorkerHold();
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
};

// Something happened that a waiter may be reacting to (an object was signalled). Delays the auto mode's
// next jump by the quiet interval. Waiter::Wake calls it; other stand-ins rarely need to.
void NoteActivity();

// Test support: the number of waits now blocked with a finite deadline.
size_t PendingDeadlines();

// Test support: blocks in real time until at least `count` waits are blocked with a finite deadline, so a
// test can Advance knowing the waiter has taken its deadline. False when `realLimit` passed first.
bool WaitForPendingDeadlines(size_t count, std::chrono::milliseconds realLimit = std::chrono::seconds(10));

// Test support: blocks in real time until a wait is blocked with a deadline at or after `deadline` (a
// clock reading), so a test can Advance knowing that one particular wait has taken its deadline, not an
// earlier, shorter one of the same call or of another thread. False when `realLimit` passed first.
bool WaitForPendingDeadlineFrom(int64_t deadline, std::chrono::milliseconds realLimit = std::chrono::seconds(10));

}  // namespace standin::clock

namespace standin {
class Waiter;
}

// For Waiter: a blocked wait's deadline, so that Advance and the auto mode find it.
namespace standin::clock::detail {
uint64_t RegisterDeadline(int64_t deadline, const std::shared_ptr<standin::Waiter>& waiter);
void UnregisterDeadline(uint64_t token);
}  // namespace standin::clock::detail
