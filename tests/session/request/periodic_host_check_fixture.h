// An engine with a host-check policy and fixed host checks whose connection reaches the gateway double,
// for the periodic reports and their thread. In the clock's auto mode the clock jumps straight to the
// thread's next deadline, while a request in flight waits without one and so holds the clock: every
// report's arrival time is exact.
#pragma once

#include <future>
#include <mutex>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/system_time.h"
#include "tests/session/request/request_fixture.h"
#include "tests/session/support/fixed_host_check.h"

namespace requesttest {

inline constexpr const char* kStatus = "0011,10.0.22631,aa:bb:cc:dd:ee:ff";
inline constexpr const char* kEncodedStatus = "0011%2C10.0.22631%2Caa%3Abb%3Acc%3Add%3Aee%3Aff";
inline constexpr const char* kPeriodic = "/remote/hostcheck_periodic";

class PeriodicHostCheckTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        UseHostCheck(kStatus, "11");
        engine_->m_strHostCheckXml = u"PEhvc3RDaGVjay8+";
    }

    void TearDown() override {
        if (release_) release_->set_value();
        if (engine_) engine_->StopHostCheckThread();
        RequestTest::TearDown();
    }

    // A new engine on a new connection to the double, as the fixture makes it: its thread starts afresh.
    void FreshEngine() {
        CloseHandles();
        engine_ = std::make_unique<sessiontest::RecordingEngine>();
        engine_->m_dwRequestSource = 0;
        engine_->m_bTrustServerCert = 1;
        engine_->m_strFingerprintKey = {u"conn", u"localhost"};
        engine_->m_strHostCheckXml = u"PEhvc3RDaGVjay8+";
        engine_->SetHostCheckSource(hostCheck_);
        Serve("server");
    }

    void UseHostCheck(const std::string& status, const std::string& flag) {
        hostCheck_ = std::make_shared<sessiontest::FixedHostCheck>(status, 60, flag);
        engine_->SetHostCheckSource(hostCheck_);
    }

    // The periodic reports answer with these replies in turn, then with the last one; each arrival's
    // clock reading is kept.
    void AnswerReports(std::vector<peers::GatewayReply> replies) {
        gateway_->On(kPeriodic, [this, replies](const peers::RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex_);
            arrivals_.push_back(GetTickCount());
            return replies[std::min(arrivals_.size(), replies.size()) - 1];
        });
    }

    // The gaps between the start and the first report and between each report and the next, once
    // `count` reports came (or after ten real seconds).
    std::vector<DWORD> Gaps(DWORD start, size_t count) {
        gateway_->WaitForRequests(count, 10000);
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<DWORD> gaps;
        DWORD previous = start;
        for (size_t i = 0; i < std::min(count, arrivals_.size()); ++i) {
            gaps.push_back(arrivals_[i] - previous);
            previous = arrivals_[i];
        }
        return gaps;
    }

    std::shared_ptr<sessiontest::FixedHostCheck> hostCheck_;
    std::mutex mutex_;
    std::vector<DWORD> arrivals_;
    std::unique_ptr<std::promise<void>> release_;
};

inline peers::GatewayReply Status(int status, std::string body = {}) {
    peers::GatewayReply reply = Page(std::move(body));
    reply.status = status;
    return reply;
}

}  // namespace requesttest
