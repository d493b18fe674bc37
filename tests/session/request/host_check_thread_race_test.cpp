// The periodic host-check thread on the stand-in clock: the spacing of its reports, the retry after a
// failure, the idle intervals, and a stop or the engine's end while the thread is busy. Also run under
// ThreadSanitizer.
#include <future>
#include <mutex>
#include <thread>

#include "tests/session/request/periodic_host_check_fixture.h"

namespace requesttest {
namespace {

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

TEST_F(PeriodicHostCheckTest, AnUntrustedCertificateOnTheThreadIsAskedAboutAsAtTheLogin) {
    struct Case {
        bool yes;
        size_t reports;  // that reach the gateway
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        FreshEngine();
        Serve("self-signed");
        engine_->m_bFirstRequest = 0;  // the login is over
        AnswerReports({Page("<html>ok</html>")});
        AnswerWarning(c.yes);
        standin::clock::SetMode(standin::clock::Mode::AutoAdvance);
        engine_->m_nHostCheckInterval = 2;
        engine_->StartHostCheckThread();
        for (int i = 0; i < 2000 && Shown().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        standin::clock::SetMode(standin::clock::Mode::Manual);  // no further round
        ASSERT_FALSE(Shown().empty()) << c.yes;
        if (c.reports != 0) {
            EXPECT_TRUE(gateway_->WaitForRequests(c.reports, 10000));
        }
        engine_->StopHostCheckThread();
        // A refused certificate is asked about again at the next report; an accepted one is not.
        for (const auto& shown : Shown()) EXPECT_EQ(shown.kind, u"ServerCertWarning");
        if (c.yes) {
            EXPECT_EQ(Shown().size(), 1u);
        }
        EXPECT_EQ(gateway_->RequestCount(), c.reports) << c.yes;
        runner_ = std::make_shared<standin::mfc::ScriptedRunner>();
        standin::mfc::SetModalRunner(runner_);
    }
}

}  // namespace
}  // namespace requesttest
