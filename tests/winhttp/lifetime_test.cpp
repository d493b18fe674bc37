// Handle lifetimes: closing with a request in flight, cancelling from another thread, HANDLE_CLOSING
// always last, and what a closed or wrong handle gives.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/winhttp/gateway_fixture.h"

namespace wintest {
namespace {

using LifetimeTest = GatewayTest;

// A request left waiting for a reply that comes only after `delayMs`.
struct InFlight {
    HINTERNET request = nullptr;
    // Held on the heap because its address is the request's callback context: moving an InFlight
    // into a vector must not move the log.
    std::unique_ptr<RequestLog> log = std::make_unique<RequestLog>();
};

// Returns without waiting for any event. The log must outlive the last callback, so a test waits
// for HANDLE_CLOSING before it lets the InFlight go.
InFlight StartSlowRequest(HINTERNET connect) {
    InFlight flight;
    flight.request = WinHttpOpenRequest(connect, u"GET", u"/slow", nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    // Set before the send, so that no notification of the request can be missed.
    WinHttpSetStatusCallback(flight.request, &RequestLog::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    WinHttpSendRequest(flight.request, nullptr, 0, nullptr, 0, 0, reinterpret_cast<DWORD_PTR>(flight.log.get()));
    return flight;
}

enum class Closed { Request, Connect, Session };

// The parameter names the handle that is closed: the request itself or one of its two ancestors.
class CloseInFlightTest : public GatewayTest, public testing::WithParamInterface<Closed> {};

TEST_P(CloseInFlightTest, CancelsTheRequestAndStillDeliversHandleClosing) {
    peers::GatewayReply late = Page("late");
    // Far beyond the 1500 ms bound checked below, so a request that merely waited for its reply
    // cannot pass as a cancelled one.
    late.delayMs = 3000;
    gateway_->Reply("/slow", late);
    InFlight flight = StartSlowRequest(connect_);
    // The close must hit a request the gateway already has, not one that is still connecting.
    ASSERT_TRUE(gateway_->WaitForRequests(1, 5000));

    auto start = std::chrono::steady_clock::now();
    switch (GetParam()) {
        case Closed::Request:
            ASSERT_TRUE(WinHttpCloseHandle(flight.request));
            break;
        case Closed::Connect:
            ASSERT_TRUE(WinHttpCloseHandle(connect_));
            // Cleared so that TearDown does not close the same handle a second time.
            connect_ = nullptr;
            break;
        case Closed::Session:
            ASSERT_TRUE(WinHttpCloseHandle(connect_));
            ASSERT_TRUE(WinHttpCloseHandle(session_));
            connect_ = session_ = nullptr;
            break;
    }
    Event error = flight.log->Next(2000);
    EXPECT_EQ(error.status, WINHTTP_CALLBACK_STATUS_REQUEST_ERROR);
    EXPECT_EQ(error.error, static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED));
    EXPECT_EQ(error.api, API_SEND_REQUEST) << "the reply had not begun";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << "cancelled, not waited out";
    // Closing a parent cancels the request, but the request handle is still the test's own to
    // close.
    if (GetParam() != Closed::Request) WinHttpCloseHandle(flight.request);
    ASSERT_TRUE(flight.log->WaitForClosing(2000));
    // Gives a stray late callback time to arrive. Without the pause, back() could be read before
    // an event that wrongly follows HANDLE_CLOSING.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Event> events = flight.log->All();
    EXPECT_EQ(events.back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
}

INSTANTIATE_TEST_SUITE_P(Handles, CloseInFlightTest, testing::Values(Closed::Request, Closed::Connect, Closed::Session),
                         [](const testing::TestParamInfo<Closed>& param) {
                             return std::string(param.param == Closed::Request   ? "Request"
                                                : param.param == Closed::Connect ? "Connect"
                                                                                : "Session");
                         });

TEST_F(LifetimeTest, ACloseFromAnotherThreadEndsTheWaitOfTheRequestingThread) {
    peers::GatewayReply late = Page("late");
    late.delayMs = 3000;
    gateway_->Reply("/slow", late);
    InFlight flight = StartSlowRequest(connect_);
    // Waits for the gateway to see the request, then closes it while the test thread is blocked in
    // Next.
    std::thread canceller([&] {
        gateway_->WaitForRequests(1, 5000);
        WinHttpCloseHandle(flight.request);
    });
    // The limit is shorter than the 3000 ms reply delay, so an event within it comes from the
    // close and not from the reply.
    Event error = flight.log->Next(2500);
    // Joined before the checks, since destroying a joinable std::thread ends the process.
    canceller.join();
    EXPECT_EQ(error.status, WINHTTP_CALLBACK_STATUS_REQUEST_ERROR);
    EXPECT_EQ(error.error, static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED));
    EXPECT_TRUE(flight.log->WaitForClosing(2000));
}

TEST_F(LifetimeTest, ManyRequestsClosedAtRandomMomentsAllDeliverHandleClosing) {
    peers::GatewayReply reply = Page(std::string(50000, 'p'));
    // Two pieces, the second delayed by 5 ms, stretch the reply so that some closes can fall while
    // its body is arriving.
    reply.chunks = {{0, std::string(20000, 'a')}, {5, std::string(20000, 'b')}};
    gateway_->Reply("/slow", reply);
    std::vector<InFlight> flights;
    for (int i = 0; i < 16; ++i) flights.push_back(StartSlowRequest(connect_));
    for (size_t i = 0; i < flights.size(); ++i) {
        // Only even indexes sleep: 0, 2, 4 and so on up to 14 ms, 56 ms in all. Each odd one
        // closes right after its predecessor, so the closes meet requests at different stages.
        if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(i));
        WinHttpCloseHandle(flights[i].request);
    }
    // What a request had reached when it was closed is left open here; the rule is only that its
    // own log ends with HANDLE_CLOSING.
    for (InFlight& flight : flights) {
        ASSERT_TRUE(flight.log->WaitForClosing(5000));
        EXPECT_EQ(flight.log->All().back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
    }
}

// Session and connect handles carry no context value here, so the count is the test's own.
struct ClosingCount {
    // Atomic because callbacks may run on another thread than the test. It is never reset, which
    // works as long as a single test uses it.
    static inline std::atomic<int> closings{0};
    static void Callback(HINTERNET, DWORD_PTR, DWORD status, LPVOID, DWORD) {
        if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) closings++;
    }
};

TEST_F(LifetimeTest, AClosedHandleIsInvalidAndTheParentClosesAfterItsLastChild) {
    HINTERNET session = OpenSession();
    // Set on the session before the children exist, since WinHTTP handles inherit the callback of
    // their parent at creation. That is how one call here leads to three counted closings.
    WinHttpSetStatusCallback(session, &ClosingCount::Callback, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, 0);
    HINTERNET connect = WinHttpConnect(session, u"localhost", 443, 0);
    HINTERNET request = WinHttpOpenRequest(connect, u"GET", u"/", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
    ASSERT_NE(request, nullptr);
    // The parent is closed first on purpose: its handle value becomes invalid for callers at once,
    // while the session behind it lives on until the children are gone.
    ASSERT_TRUE(WinHttpCloseHandle(session));
    EXPECT_FALSE(WinHttpCloseHandle(session));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WinHttpConnect(session, u"localhost", 443, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A live handle of the wrong kind gives a different error from a closed one: the request is
    // passed where a connect handle belongs.
    EXPECT_EQ(WinHttpOpenRequest(request, u"GET", u"/", nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE));
    // Time for a premature HANDLE_CLOSING to show up before the count is read as zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ClosingCount::closings.load(), 0) << "children keep the session alive";
    ASSERT_TRUE(WinHttpCloseHandle(request));
    ASSERT_TRUE(WinHttpCloseHandle(connect));
    // The closings may arrive after the close calls return, so this polls for up to 200 times 5
    // ms, about one second, and stops early at three.
    for (int i = 0; i < 200 && ClosingCount::closings.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ClosingCount::closings.load(), 3) << "request, connect and session each deliver HANDLE_CLOSING";
}

// The first open asks for automatic proxy detection without the async flag, the second names a
// proxy with it; both are refused. Host names with a space, a slash or a line break yield no
// connect handle, while a bracketed IPv6 literal does.
TEST_F(LifetimeTest, RefusesWhatTheStandInDoesNotProvide) {
    EXPECT_EQ(WinHttpOpen(u"x", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(WinHttpOpen(u"x", WINHTTP_ACCESS_TYPE_NAMED_PROXY, u"proxy:8080", nullptr, WINHTTP_FLAG_ASYNC), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(WinHttpConnect(session_, u"bad host/evil", 443, 0), nullptr);
    EXPECT_EQ(WinHttpConnect(session_, u"host\r\n", 443, 0), nullptr);
    HINTERNET v6 = WinHttpConnect(session_, u"[::1]", 443, 0);
    EXPECT_NE(v6, nullptr);
    WinHttpCloseHandle(v6);
}

TEST_F(LifetimeTest, ReceiveTimeoutIsAnInactivityTimer) {
    peers::GatewayReply late = Page("late");
    late.delayMs = 3000;
    gateway_->Reply("/slow", late);
    peers::GatewayReply trickle;
    trickle.chunks = {{0, "a"}, {150, "b"}, {150, "c"}, {150, "d"}, {150, "e"}};
    gateway_->Reply("/trickle", trickle);

    RequestOptions options;
    options.path = u"/slow";
    options.receiveTimeoutMs = 400;
    auto start = std::chrono::steady_clock::now();
    RequestOutcome outcome = RunRequest(connect_, options);
    // The bound lies between the 400 ms time-out and the 3000 ms reply delay, so only the time-out
    // can have ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT));
    EXPECT_EQ(outcome.errorApi, API_SEND_REQUEST) << "no byte of the reply came";
    EXPECT_FALSE(outcome.sent);
    EXPECT_TRUE(outcome.closed);

    options.path = u"/trickle";  // 600 ms in all, more than the time-out, but never 700 ms without a byte
    options.receiveTimeoutMs = 700;
    outcome = RunRequest(connect_, options);
    EXPECT_TRUE(outcome.complete) << outcome.error;
    EXPECT_EQ(outcome.body, "abcde");
}

}  // namespace
}  // namespace wintest
