/*
 * Blocks a thread until a generation counter moves, a clock deadline arrives or a real-time poll
 * interval ends. Wakers raise the counter and notify; Block compares it with the value its caller
 * read earlier, so what counts is the counter and not the notification itself.
 */
#include "platform/win32/waiter.h"

namespace standin {

uint64_t Waiter::Generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

void Waiter::Wake() {
    WakeQuietly();
    clock::NoteActivity();
}

void Waiter::WakeQuietly() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Raised under the mutex, or the change could fall between Block's comparison and its
        // wait, and the notification would be lost.
        ++generation_;
    }
    wake_.notify_all();
}

Waiter::Outcome Waiter::Block(uint64_t seenGeneration, int64_t deadline, std::chrono::milliseconds realPoll) {
    // The clock must know the deadline before this thread can miss an Advance.
    uint64_t token = 0;
    // shared_from_this needs a Waiter owned by a shared_ptr and throws otherwise.
    if (deadline != clock::kNever) token = clock::detail::RegisterDeadline(deadline, shared_from_this());

    const auto pollEnd = std::chrono::steady_clock::now() + realPoll;
    Outcome outcome;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Tested first, so a wake wins over a deadline that has passed too. Spurious wake-ups
            // find nothing changed and wait again.
            if (generation_ != seenGeneration) {
                outcome = Outcome::Woken;
                break;
            }
            int64_t now = clock::Now();
            if (now >= deadline) {
                outcome = Outcome::DeadlineReached;
                break;
            }
            auto realNow = std::chrono::steady_clock::now();
            if (realPoll.count() > 0 && realNow >= pollEnd) {
                outcome = Outcome::PollDue;
                break;
            }
            bool timed = realPoll.count() > 0;
            auto until = pollEnd;
            if (clock::CurrentMode() == clock::Mode::Real && deadline != clock::kNever) {
                // Long waits wake once an hour to look again; the product cannot overflow.
                constexpr int64_t kLongest = 3600 * clock::kTicksPerSecond;
                int64_t remaining = deadline - now < kLongest ? deadline - now : kLongest;
                // A tick is 100 ns, so the one-hour cap keeps the product at 3.6e12 ns.
                auto realDeadline = realNow + std::chrono::nanoseconds(remaining * 100);
                if (!timed || realDeadline < until) until = realDeadline;
                timed = true;
            }
            if (timed) {
                wake_.wait_until(lock, until);
            } else {
                // With neither a poll nor a real-time deadline, only a notification ends this
                // wait; a registered deadline relies on the clock to send it.
                wake_.wait(lock);
            }
        }
    }
    if (token != 0) clock::detail::UnregisterDeadline(token);
    return outcome;
}

}  // namespace standin
