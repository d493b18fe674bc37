// The periodic host-check reports against the gateway double: what one report asks for, and the thread's
// timing on the stand-in clock. The clock runs in auto mode, so it jumps straight to the thread's next
// deadline; a request in flight waits without a deadline and so holds the clock, and every report's
// arrival time is exact.
#include <future>
#include <mutex>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/system_time.h"
#include "tests/session/request/request_fixture.h"
#include "tests/session/support/fixed_host_check.h"

namespace requesttest {
namespace {

constexpr const char* kStatus = "0011,10.0.22631,aa:bb:cc:dd:ee:ff";
constexpr const char* kEncodedStatus = "0011%2C10.0.22631%2Caa%3Abb%3Acc%3Add%3Aee%3Aff";
constexpr const char* kPeriodic = "/remote/hostcheck_periodic";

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

peers::GatewayReply Status(int status, std::string body = {}) {
    peers::GatewayReply reply = Page(std::move(body));
    reply.status = status;
    return reply;
}

TEST_F(PeriodicHostCheckTest, AReportSendsTheFreshStatusAndFlagAndSucceedsOnlyOnABody) {
    struct Case {
        std::string status, flag;
        peers::GatewayReply reply;
        std::string target;
        int result;
    };
    const std::string withStatus = std::string(kPeriodic) + "?hostcheck=" + kEncodedStatus;
    const Case cases[] = {
        {kStatus, "11", Page("<html>ok</html>"), withStatus + "&check_virtual_desktop=11", 1},
        {kStatus, "", Page("<html>ok</html>"), withStatus, 1},
        {"", "11", Page("<html>ok</html>"), std::string(kPeriodic) + "?", 1},  // no flag after a bare '?'
        {kStatus, "00", Page(""), withStatus + "&check_virtual_desktop=00", 0},
        {kStatus, "11", Status(500), withStatus + "&check_virtual_desktop=11", 0},
    };
    for (const Case& c : cases) {
        UseHostCheck(c.status, c.flag);
        gateway_->Reply(kPeriodic, c.reply);
        engine_->m_nHostCheckInterval = 60;
        const size_t before = gateway_->RequestCount();
        int error = 7;
        EXPECT_EQ(engine_->DoPeriodicHostCheck(error), c.result) << c.target;
        EXPECT_EQ(error, 7) << "untouched by a report that was sent";
        const std::vector<peers::RecordedRequest> seen = gateway_->Requests();
        ASSERT_GT(seen.size(), before);
        EXPECT_EQ(seen.back().method, "GET");
        EXPECT_EQ(seen.back().target, c.target);
        EXPECT_EQ(hostCheck_->Policies(), std::vector<std::string>{"PEhvc3RDaGVjay8+"}) << "the stored policy, run anew";
        EXPECT_EQ(engine_->m_nHostCheckInterval, 60) << "the interval is not read again";
    }
}

TEST_F(PeriodicHostCheckTest, NoReportWithoutIntervalPolicyOrConnection) {
    struct Case {
        int interval;
        const char16_t* policy;
        bool connection;
        int error;
    };
    for (const Case& c : {Case{0, u"PEhv", true, -99901}, Case{30, u"", true, -99901}, Case{30, u"PEhv", false, -99902}}) {
        engine_->m_nHostCheckInterval = c.interval;
        engine_->m_strHostCheckXml = c.policy;
        if (!c.connection) CloseHandles();
        int error = 0;
        EXPECT_EQ(engine_->DoPeriodicHostCheck(error), 0);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(gateway_->RequestCount(), 0u);
}

TEST_F(PeriodicHostCheckTest, ReportsComeEveryIntervalAndAFailureIsRetriedSooner) {
    struct Case {
        int interval;
        std::vector<peers::GatewayReply> replies;
        std::vector<DWORD> gaps;  // from the start to the first report, then between reports
    };
    const peers::GatewayReply ok = Page("<html>ok</html>");
    const Case cases[] = {
        {2, {ok}, {2000, 2000, 2000}},
        {20, {ok, Page(""), Status(500), ok}, {20000, 20000, 11000, 11000, 20000}},
        {4, {Page(""), ok}, {4000, 4000, 4000}},  // the retry waits no longer than the interval
    };
    for (const Case& c : cases) {
        FreshEngine();
        arrivals_.clear();
        AnswerReports(c.replies);
        standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
        engine_->m_nHostCheckInterval = c.interval;
        const DWORD start = GetTickCount();
        engine_->StartHostCheckThread();
        EXPECT_EQ(Gaps(start, c.gaps.size()), c.gaps) << "interval " << c.interval;
        standin::clock::SetMode(standin::clock::Mode::Manual);
        engine_->StopHostCheckThread();
    }
}

TEST_F(PeriodicHostCheckTest, AnIntervalOfOneIdlesAndZeroMakesNoThread) {
    {
        sessiontest::RecordingEngine idle;
        idle.StartHostCheckThread();
        EXPECT_NE(idle.m_hHostCheckWakeEvent, nullptr);
        EXPECT_EQ(idle.m_hHostCheckThread, nullptr);
    }

    AnswerReports({Page("<html>ok</html>")});
    standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
    const DWORD start = GetTickCount();
    engine_->m_nHostCheckInterval = 1;
    engine_->StartHostCheckThread();
    EXPECT_NE(engine_->m_hHostCheckThread, nullptr);
    // Two pauses of a second, then a wait without end: the clock has nowhere further to jump.
    for (int i = 0; i < 200 && GetTickCount() - start < 2000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(GetTickCount() - start, 2000u);
    EXPECT_EQ(gateway_->RequestCount(), 0u);
}

TEST_F(PeriodicHostCheckTest, StopWaitsForTheReportInFlightAndNoneFollows) {
    release_ = std::make_unique<std::promise<void>>();
    std::shared_future<void> released = release_->get_future().share();
    auto arrived = std::make_shared<std::promise<void>>();
    auto first = std::make_shared<std::once_flag>();
    std::future<void> arrival = arrived->get_future();
    gateway_->On(kPeriodic, [released, arrived, first](const peers::RecordedRequest&) {
        std::call_once(*first, [&] { arrived->set_value(); });
        released.wait();
        return Page("<html>ok</html>");
    });
    standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
    engine_->m_nHostCheckInterval = 2;
    engine_->StartHostCheckThread();
    ASSERT_EQ(arrival.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        engine_->StopHostCheckThread();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(stopped) << "the report is still in flight";
    release_->set_value();
    release_.reset();
    stop.join();
    EXPECT_EQ(engine_->m_nHostCheckInterval, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // many rounds of the clock jumping
    EXPECT_EQ(gateway_->RequestCount(), 1u);
}

TEST_F(PeriodicHostCheckTest, TheEngineGoesWithoutWaitingOutItsThreadsPause) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    engine_->m_nHostCheckInterval = 30;
    engine_->StartHostCheckThread();
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));  // the thread's first pause
    CloseHandles();
    engine_.reset();  // on a standing clock: only the engine's end can cut the pause short
    SUCCEED();
}

}  // namespace
}  // namespace requesttest
