// The one way a stand-in thread blocks: a Waiter, woken by whatever it waits for, or by the clock when
// its deadline arrives.
//
// Use (the wake-up is never lost):
//   auto waiter = std::make_shared<standin::Waiter>();
//   ...register `waiter` wherever the awaited thing will call waiter->Wake()...
//   for (;;) {
//       uint64_t seen = waiter->Generation();
//       if (condition holds) break;                       // checked after reading the generation
//       if (waiter->Block(seen, deadline, poll) == standin::Waiter::Outcome::DeadlineReached) break;
//   }
// Block returns at once when Wake was called after `seen` was read. `deadline` is a clock reading
// (clock.h; clock::kNever for none); `realPoll`, when non-zero, is a real-time interval after which
// Block returns PollDue, for waits that must look at something nobody signals (a cross-process object).
//
// Locking: Wake takes only the waiter's own mutex, so it may be called with any lock held. Block must
// not be called with a lock held that a waker needs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/win32/clock.h"

namespace standin {

class Waiter : public std::enable_shared_from_this<Waiter> {
public:
    enum class Outcome { Woken, DeadlineReached, PollDue };

    uint64_t Generation() const;

    // Wakes the waiter (now or, if it is not blocked yet, its next Block). Counts as clock activity.
    void Wake();

    // Wakes without counting as activity (the clock's own wake-ups).
    void WakeQuietly();

    Outcome Block(uint64_t seenGeneration, int64_t deadline,
                  std::chrono::milliseconds realPoll = std::chrono::milliseconds(0));

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t generation_ = 0;
};

}  // namespace standin
