/*
 * Runs a callback on a background thread, pausing for the interval before each call, until the
 * owner destroys the object. The stop flag, guarded by the lock, and the condition variable link
 * the destructor to the loop.
 */
#include "common/tessolink/runtime/trace_watcher.h"

#include <system_error>

namespace tessolink::trace {

std::unique_ptr<TraceWatcher> TraceWatcher::Start(std::chrono::milliseconds interval,
                                                  std::function<void()> tick) {
    std::unique_ptr<TraceWatcher> watcher(new TraceWatcher);
    try {
        // The thread keeps a plain pointer; handing the unique_ptr to the caller does not move the
        // object.
        TraceWatcher* self = watcher.get();
        watcher->thread_ =
            std::thread([self, interval, work = std::move(tick)] { self->Run(interval, work); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return watcher;
}

TraceWatcher::~TraceWatcher() {
    {
        // Setting the flag under the lock keeps the wake-up from falling between the loop's test
        // and its wait.
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // waiting for itself would never end
    } else {
        thread_.join();
    }
}

void TraceWatcher::Run(std::chrono::milliseconds interval, const std::function<void()>& tick) {
    std::unique_lock<std::mutex> guard(lock_);
    // A timeout gives false and runs the tick; a stop gives true and ends the loop, without a
    // further wait if it was set during a tick.
    while (!wake_.wait_for(guard, interval, [this] { return stop_; })) {
        // The lock is released so that a long tick does not block whoever sets the stop flag.
        guard.unlock();
        tick();
        guard.lock();
    }
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tessolink::trace
