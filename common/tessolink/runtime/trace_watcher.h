// The trace log's watcher thread: it wakes every 300 ms until stopped and writes out the staged lines
// once 100 ms passed without a write.
//
// It keeps real time, not the stand-in clock of the process: it is the library's own background work,
// running in every process that loads the library, and must neither count as a wait that a test of
// another subsystem is waiting for nor drive that clock forward in its auto-advance mode. It is a plain
// thread, because it starts and ends inside the loader's load and unload hooks, where a thread that
// registers itself with the loader (as the platform's thread objects do) could never start or end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tessolink::trace {

class TraceWatcher {
public:
    // Starts calling `tick` every `interval`; null when the thread cannot be started.
    static std::unique_ptr<TraceWatcher> Start(std::chrono::milliseconds interval,
                                               std::function<void()> tick);

    // Signals the stop and waits for the thread to end (no limit); from the watcher itself it only
    // signals, and the thread ends on its own.
    ~TraceWatcher();

    TraceWatcher(const TraceWatcher&) = delete;
    TraceWatcher& operator=(const TraceWatcher&) = delete;

private:
    TraceWatcher() = default;
    void Run(std::chrono::milliseconds interval, const std::function<void()>& tick);

    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Milliseconds of real time on a steady clock, for the watcher's idle test.
int64_t SteadyMilliseconds();

}  // namespace tessolink::trace
