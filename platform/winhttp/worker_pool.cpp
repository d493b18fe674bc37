#include "platform/winhttp/worker_pool.h"

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace standin::winhttp {
namespace {

constexpr auto kIdleLifetime = std::chrono::seconds(30);
// A worker that just finished stays awake this long: the next notification of a request usually follows
// within microseconds, and waking a sleeping thread costs more than the wait.
constexpr auto kSpin = std::chrono::microseconds(100);

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    size_t idle = 0;
    std::atomic<size_t> queued{0};
    std::atomic<size_t> spinning{0};
};

// Never destroyed: detached workers may still be finishing a task while the process exits.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

void WorkerLoop(Pool& pool) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        if (!pool.tasks.empty()) {
            std::function<void()> task = std::move(pool.tasks.front());
            pool.tasks.pop_front();
            pool.queued.store(pool.tasks.size());
            lock.unlock();
            task();
            task = nullptr;
            pool.spinning.fetch_add(1);
            auto until = std::chrono::steady_clock::now() + kSpin;
            while (pool.queued.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            lock.lock();
            pool.spinning.fetch_sub(1);
            continue;
        }
        ++pool.idle;
        bool woken = pool.wake.wait_for(lock, kIdleLifetime, [&] { return !pool.tasks.empty(); });
        --pool.idle;
        if (!woken) return;
    }
}

}  // namespace

void PostTask(std::function<void()> task) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.tasks.push_back(std::move(task));
    pool.queued.store(pool.tasks.size());
    if (pool.tasks.size() > pool.idle + pool.spinning.load()) {
        std::thread(WorkerLoop, std::ref(pool)).detach();
    } else {
        pool.wake.notify_one();
    }
}

}  // namespace standin::winhttp
