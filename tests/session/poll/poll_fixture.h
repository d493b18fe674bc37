// What the status-poll and disconnect tests share: the clock in manual mode, the tunnel service's double
// serving as the trusted service account, an engine whose agent is open and ready, and a driver that
// moves the clock while a disconnect waits for the virtual adapter.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/system_time.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"

namespace polltest {

// Moves the clock 100 ms at a time, with a real pause between steps that leaves a pipe exchange far more
// real time than its 20 s of clock would take, until it goes. `step` runs after each move.
class ClockDriver {
public:
    explicit ClockDriver(std::function<void()> step = [] {})
        : step_(std::move(step)), thread_([this] {
              while (!stop_) {
                  standin::clock::Advance(100);
                  step_();
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~ClockDriver() {
        stop_ = true;
        thread_.join();
    }
    ClockDriver(const ClockDriver&) = delete;
    ClockDriver& operator=(const ClockDriver&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::function<void()> step_;
    std::thread thread_;
};

class PollTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);
        sessiontest::TrustTheTestUsersTunnelService();
        ASSERT_EQ(service.Start(), ERROR_SUCCESS);
    }

    // The engine as the connect driver leaves it once the tunnel service accepted the connection.
    void Ready(sessiontest::RecordingEngine& engine) {
        engine.m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
        ASSERT_EQ(engine.m_pSslvpnAgent->Initialize(), 1);
        engine.m_bKesvaSslvpnInitOk = 1;
    }

    void TunnelUp(bool up) {
        service.EditStatus([up](_STATUS& status) { status.bConnectionUp = up ? 1 : 0; });
    }

    std::vector<peers::TunnelRequest> RequestsWith(uint16_t code) {
        std::vector<peers::TunnelRequest> found;
        for (const peers::TunnelRequest& request : service.Requests()) {
            if (request.decoded.code == code) found.push_back(request);
        }
        return found;
    }

    peers::TunnelServiceDouble service;
};

}  // namespace polltest
