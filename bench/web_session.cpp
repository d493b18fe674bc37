#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/tessolink/session/sslvpn_base.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/root.h"

namespace {

__attribute__((constructor(101))) void ChooseRoot() {
    setenv(standin::kRootVariable, "/tmp/tessolink-bench-XXXXXX", 1);
    setenv(standin::kIdentityVariable, "S-1-5-21-1000-1000-1000-1001", 1);
}

// An engine without a session, its web-session thread running as a host runs it.
class WatchingEngine : public CSslvpnBase {
public:
    WatchingEngine() : thread_([this] { SSSLVPNWebSessionDisconnectThread(this); }) {}
    ~WatchingEngine() override {
        SetEvent(m_hStopEvent);
        thread_.join();
    }
    WatchingEngine(const WatchingEngine&) = delete;
    WatchingEngine& operator=(const WatchingEngine&) = delete;

    // CPU seconds the thread has used.
    double ThreadCpuSeconds() {
        clockid_t clock{};
        timespec used{};
        if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }

private:
    std::thread thread_;
};

// The web-session thread's CPU seconds per wall second over a 2 s window: with the event set by another
// engine (a foreign signal, which this engine without a session leaves set for 10 s) and with it clear.
void WebSessionThreadCpu(benchmark::State& state, bool eventSet) {
    WatchingEngine engine;
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kWebSessionEventName);
    if (event == nullptr) {
        state.SkipWithError("the web-session event could not be opened");
        return;
    }
    if (eventSet) SetEvent(event);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the thread has its first look
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double before = engine.ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += engine.ThreadCpuSeconds() - before;
    }
    state.counters["cpu_s_per_wall_s"] = cpu / wall;
    ResetEvent(event);
    CloseHandle(event);
}

void BM_WebSessionThreadEventSet(benchmark::State& state) { WebSessionThreadCpu(state, true); }
BENCHMARK(BM_WebSessionThreadEventSet)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WebSessionThreadEventClear(benchmark::State& state) { WebSessionThreadCpu(state, false); }
BENCHMARK(BM_WebSessionThreadEventClear)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
