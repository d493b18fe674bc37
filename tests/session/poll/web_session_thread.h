// What the web-session tests share: the engine's web-session thread as a host runs it, and the looks at
// the event that the thread reacts to.
#pragma once

#include <chrono>
#include <thread>

#include "platform/win32/events.h"
#include "platform/win32/waits.h"
#include "tests/session/support/recording_engine.h"

namespace polltest {

// Its end sets the engine's stop event and joins the thread; a test that destroys the engine instead
// (which stops the thread) joins with `Join` first.
class WebSessionThread {
public:
    explicit WebSessionThread(sessiontest::RecordingEngine& engine)
        : engine_(engine), thread_([&engine] { CSslvpnBase::SSSLVPNWebSessionDisconnectThread(&engine); }) {}
    ~WebSessionThread() {
        if (thread_.joinable()) {
            SetEvent(engine_.m_hStopEvent);
            thread_.join();
        }
    }
    void Join() { thread_.join(); }
    WebSessionThread(const WebSessionThread&) = delete;
    WebSessionThread& operator=(const WebSessionThread&) = delete;

private:
    sessiontest::RecordingEngine& engine_;
    std::thread thread_;
};

inline bool Signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Real time, bounded, until `done` holds.
template <class Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

}  // namespace polltest
