// The engine's waits: messages of the calling thread dispatched while it waits, the time-out arithmetic on
// the stand-in clock, and the callback's handling of what WinHTTP reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/messages.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "tests/session/support/recording_engine.h"

namespace {

class WaitTest : public testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        standin::messages::SetDispatchHook([this](const MSG& message) { dispatched_.push_back(message.message); });
    }
    void TearDown() override {
        standin::messages::SetDispatchHook(nullptr);
        CloseHandle(event_);
        standin::clock::SetMode(standin::clock::Mode::Real);
    }

    sessiontest::RecordingEngine engine_;
    HANDLE event_ = nullptr;
    std::vector<UINT> dispatched_;  // on the waiting thread only
};

TEST_F(WaitTest, TimeOutZeroWithInputPendingDispatchesAndTimesOut) {
    MSG peek;
    PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0));
    EXPECT_EQ(engine_.WaitForSingleObjectAsync(event_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(dispatched_, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(WaitTest, NoHandlesFailAndASignalledHandleReturnsAtOnce) {
    EXPECT_EQ(engine_.WaitForMultipleObjectsExAsync(0, nullptr, FALSE, 0, FALSE), WAIT_FAILED);
    SetEvent(event_);
    EXPECT_EQ(engine_.WaitForSingleObjectAsync(event_, INFINITE), WAIT_OBJECT_0);
}

// A message in the middle of a wait runs, and the wait goes on with the time that is left.
TEST_F(WaitTest, AMessageDuringTheWaitRunsAndTheWaitKeepsItsDeadline) {
    MSG peek;
    PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD waiter = GetCurrentThreadId();
    std::atomic<size_t> runs{0};
    standin::messages::SetDispatchHook([&](const MSG& message) {
        dispatched_.push_back(message.message);
        ++runs;
    });
    auto until = [&](size_t count) {
        for (int i = 0; i < 100000 && runs < count; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    ASSERT_TRUE(PostThreadMessageW(waiter, WM_USER + 1, 0, 0));  // runs as the wait starts
    std::atomic<bool> done{false};
    std::thread driver([&] {
        until(1);
        standin::clock::Advance(3000);
        PostThreadMessageW(waiter, WM_USER + 2, 0, 0);
        until(2);
        // The clock may move while the wait computes what is left, as real time does: it goes on in small
        // steps until the wait ends.
        standin::clock::Advance(2000);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            standin::clock::Advance(50);
        }
    });
    const DWORD begin = GetTickCount();
    EXPECT_EQ(engine_.WaitForSingleObjectAsync(event_, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
    const DWORD waited = GetTickCount() - begin;
    done = true;
    driver.join();
    EXPECT_GE(waited, 5000u);
    EXPECT_LT(waited, 8000u) << "the message must not restart the five seconds";
    EXPECT_EQ(dispatched_, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(WaitTest, TheWaitAllFormTakesTheHandlesInTurn) {
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    SetEvent(event_);
    HANDLE both[2] = {event_, second};
    EXPECT_EQ(engine_.WaitForMultipleObjectsExAsync(2, both, TRUE, INFINITE, FALSE), 2u);
    EXPECT_EQ(engine_.WaitForMultipleObjectsExAsync(2, both, TRUE, 0, FALSE), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(second);
}

struct CallbackCase {
    const char* name;
    DWORD status;
    DWORD value;  // the DWORD, or the request error's code
    bool signals;
    DWORD error;         // m_dwError afterwards (starts at 99)
    DWORD secureFlags;   // m_dwSecureFlags afterwards
    DWORD available;     // m_dwBytesAvailable afterwards
};

void PrintTo(const CallbackCase& c, std::ostream* out) { *out << c.name; }

class CallbackTest : public WaitTest, public testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTest, EachNotificationDoesWhatTheEngineWaitsFor) {
    const CallbackCase& c = GetParam();
    CSslvpnBase::_async_callback_context context;
    context.m_pOwner = &engine_;
    context.m_hEvent = event_;
    context.m_dwError = 99;
    DWORD value = c.value;
    WINHTTP_ASYNC_RESULT result{API_SEND_REQUEST, c.value};
    void* info = c.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ? static_cast<void*>(&result) : &value;
    DWORD length = c.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ? sizeof result : sizeof value;
    CSslvpnBase::sRequestCallback(nullptr, reinterpret_cast<DWORD_PTR>(&context), c.status, info, length);
    EXPECT_EQ(WaitForSingleObject(event_, 0), c.signals ? WAIT_OBJECT_0 : static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(context.m_dwError, c.error);
    EXPECT_EQ(context.m_dwSecureFlags, c.secureFlags);
    EXPECT_EQ(context.m_dwBytesAvailable, c.available);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CallbackTest,
    testing::Values(CallbackCase{"SendComplete", WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, 0, true, 0, 0, 0},
                    CallbackCase{"RequestError", WINHTTP_CALLBACK_STATUS_REQUEST_ERROR, 12175, true, 12175, 0, 0},
                    CallbackCase{"DataAvailable", WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, 512, true, 0, 0, 512},
                    CallbackCase{"HeadersAvailable", WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, 0, true, 99, 0, 0},
                    CallbackCase{"HandleClosing", WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, 0, true, 99, 0, 0},
                    CallbackCase{"SecureFailureWaitsForTheError", WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, 0x28, false,
                                 99, 0x28, 0},
                    CallbackCase{"ReadComplete", WINHTTP_CALLBACK_STATUS_READ_COMPLETE, 0, true, 99, 0, 0},
                    CallbackCase{"Informational", WINHTTP_CALLBACK_STATUS_SENDING_REQUEST, 0, false, 99, 0, 0},
                    CallbackCase{"Unknown", 0x08000000u, 0, false, 99, 0, 0}),
    [](const testing::TestParamInfo<CallbackCase>& param) { return param.param.name; });

TEST_F(WaitTest, ASecureFailureNamesEachFlagOnTheDebugger) {
    CSslvpnBase::_async_callback_context context;
    context.m_pOwner = &engine_;
    context.m_hEvent = event_;
    DWORD flags = WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
    standin::debug_output::Clear();
    CSslvpnBase::sRequestCallback(nullptr, reinterpret_cast<DWORD_PTR>(&context), WINHTTP_CALLBACK_STATUS_SECURE_FAILURE,
                                  &flags, sizeof flags);
    const std::string text = standin::debug_output::CapturedText();
    EXPECT_NE(text.find("1,WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA"), std::string::npos);
    EXPECT_NE(text.find("1,WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR"), std::string::npos);
    EXPECT_EQ(text.find("CERT_REVOKED"), std::string::npos);
    EXPECT_NE(text.find("PID:" + engine_.m_strProcessIdA + ",TID:"), std::string::npos);
}

TEST_F(WaitTest, ANullContextIsIgnored) {
    CSslvpnBase::sRequestCallback(nullptr, 0, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(event_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace

namespace {

struct MessageCase {
    DWORD code;
    std::u16string text;
};

// WinHTTP's codes up to 12174 come from wininet's table, the others from the system's.
TEST(ErrorMessage, EachCodeReadsItsTable) {
    sessiontest::RecordingEngine engine;
    for (const MessageCase& c : {MessageCase{12002, u"The operation timed out.\r\n"},
                                 MessageCase{12174, u""}, MessageCase{12175, u""},
                                 MessageCase{5, u"Access is denied.\r\n"}, MessageCase{99999, u""}}) {
        CString text = u"before";
        engine.GetErrorMessage(c.code, &text);
        EXPECT_EQ(std::u16string(text.View()), c.text) << c.code;
    }
}

}  // namespace
