// The notification pipe through the suite library's message pipes: a server in this process over the
// real pipe, the pipe's global event as the switch for "served", and the library's call records.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/tunnel/kc_notify_pipe.h"
#include "platform/suite/utilsdll/global_event.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/clock.h"
#include "tests/options/options_fixture.h"

namespace {

using standin::utilsdll::MessagePipeServer;
using standin::utilsdll::PipeAnswer;
using standin::utilsdll::PipeMessage;

// The notification server: records what comes and answers with a scripted 12-byte reply.
class NotifyServer {
public:
    explicit NotifyServer(PipeAnswer answer = {})
        : answer_(answer), server_(kNotifyPipeName, [this](const PipeMessage& message) {
              // The handler runs on a thread of the pipe server while the test reads messages_, so
              // both sides take the lock.
              std::lock_guard<std::mutex> lock(mutex_);
              messages_.push_back(message);
              arrived_.notify_all();
              return std::optional<PipeAnswer>(answer_);
          }) {}
    bool Started() const { return server_.Started(); }
    // Waits in real time for `count` messages.
    std::vector<PipeMessage> Messages(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Gives up after ten seconds and returns whatever has arrived, so callers check the size
        // before they index.
        arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    PipeAnswer answer_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<PipeMessage> messages_;
    // Declared last, so it is built after the mutex and list its handler uses and destroyed before
    // them.
    MessagePipeServer server_;
};

// The server's global event, held for the scope.
class NotifyEvent {
public:
    // Nothing here sets the event: its mere existence is what lets posts through.
    NotifyEvent() : event_(CreateGlobalEvent(nullptr, TRUE, FALSE, kNotifyPipeEventName)) {}
    ~NotifyEvent() {
        if (event_ != nullptr) CloseHandle(event_);
    }
    // A copy would close the same handle twice.
    NotifyEvent(const NotifyEvent&) = delete;
    NotifyEvent& operator=(const NotifyEvent&) = delete;
    bool Valid() const { return event_ != nullptr; }

private:
    HANDLE event_;
};

// Lays the three values out as twelve little-endian bytes: 0xA1 becomes A1 00 00 00.
std::vector<uint8_t> Record(DWORD a, DWORD b, DWORD c) {
    std::vector<uint8_t> bytes;
    for (DWORD value : {a, b, c})
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    return bytes;
}

TEST(NotifyPipe, WithoutTheEventNothingIsPosted) {
    NotifyServer server;
    ASSERT_TRUE(server.Started());
    standin::utilsdll::ClearMessageCalls();
    // The two functions report failure differently: this one returns -1, with 0 for success, while
    // PostNotifyRecord returns 0, with 1 for success.
    EXPECT_EQ(PostNotifyPipeMessage(1, 2, 3, nullptr, 0), -1);
    EXPECT_EQ(PostNotifyRecord(0, 1, 2, 3), 0);
    // The server is running, yet the library was not even called: the missing event stops the post
    // beforehand.
    EXPECT_TRUE(standin::utilsdll::MessageCalls().empty());
}

TEST(NotifyPipe, PostsArriveWholeWhileTheEventExists) {
    NotifyServer server;
    ASSERT_TRUE(server.Started());
    NotifyEvent event;
    ASSERT_TRUE(event.Valid());
    EXPECT_EQ(PostNotifyRecord(9, 0xA1, 0xB2, 0xC3), 1);
    const char data[] = "hello";
    // sizeof includes the terminating zero, so six bytes must arrive.
    EXPECT_EQ(PostNotifyPipeMessage(0x4711, 5, 6, data, sizeof data), 0);
    std::vector<PipeMessage> got = server.Messages(2);
    ASSERT_EQ(got.size(), 2u);
    // Posts do not wait for each other: they may be served in either order.
    if (got[0].id != 0x8030u) std::swap(got[0], got[1]);
    EXPECT_FALSE(got[0].expectsReply);
    EXPECT_EQ(got[0].id, 0x8030u);
    // A posted record carries 0 here and its first argument in param2; a sent record carries 1 and
    // 0, as the send test below shows.
    EXPECT_EQ(got[0].param1, 0u);
    EXPECT_EQ(got[0].param2, 9u);
    EXPECT_EQ(got[0].data, Record(0xA1, 0xB2, 0xC3));
    EXPECT_EQ(got[1].id, 0x4711u);
    EXPECT_EQ(got[1].param1, 5u);
    EXPECT_EQ(got[1].param2, 6u);
    EXPECT_EQ(got[1].data, std::vector<uint8_t>(data, data + sizeof data));

    DWORD record[3] = {};
    MakeNotifyRecord(record, 7, 8, 9);
    EXPECT_EQ(record[0], 7u);
    EXPECT_EQ(record[2], 9u);
}

TEST(NotifyPipe, APostThatFailsIsReported) {
    // With the event present, the failure must come from the post itself and not from the check
    // for the event.
    NotifyEvent event;  // the event without a server
    ASSERT_TRUE(event.Valid());
    EXPECT_EQ(PostNotifyPipeMessage(1, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(PostNotifyRecord(0, 1, 2, 3), 0);
}

TEST(NotifyPipe, ASendReturnsTheRepliesSecondValue) {
    PipeAnswer answer;
    answer.id = 0x8031;
    // Three different fields show which one is returned: value1, the second after the id, so 77
    // and not 5.
    answer.value1 = 77;
    answer.value2 = 5;
    NotifyServer server(answer);
    ASSERT_TRUE(server.Started());
    standin::utilsdll::ClearMessageCalls();
    EXPECT_EQ(SendNotifyPipeMessage(0x10, 1, 2, nullptr, 0), 77u);
    // Returns 1 and not 77: the reply's value is not passed on to the caller.
    EXPECT_EQ(SendNotifyRecord(4, 5, 6), 1);
    const std::vector<PipeMessage> got = server.Messages(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].expectsReply);
    EXPECT_EQ(got[1].id, 0x8030u);
    EXPECT_EQ(got[1].param1, 1u);
    EXPECT_EQ(got[1].param2, 0u);
    EXPECT_EQ(got[1].data, Record(4, 5, 6));
    const auto calls = standin::utilsdll::MessageCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].timeoutMs, 5000) << "a bounded wait by default";
    EXPECT_EQ(SendNotifyRecord(4, 5, 6), 1);
}

TEST(NotifyPipe, ASendFailsWithZeroWithoutAServerOrWhenItsWaitEnds) {
    EXPECT_EQ(SendNotifyPipeMessage(0x10, 0, 0, nullptr, 0), 0u);
    EXPECT_EQ(SendNotifyRecord(1, 2, 3), 1) << "whatever the answer";

    std::promise<void> release;
    // A shared_future can be copied into the handler and waited on more than once.
    std::shared_future<void> released = release.get_future().share();
    MessagePipeServer silent(kNotifyPipeName, [released](const PipeMessage&) {
        released.wait();
        return std::optional<PipeAnswer>(PipeAnswer{});
    });
    ASSERT_TRUE(silent.Started());
    options_fixture::SetMachineDword(tessolink::config::layout::kSslvpnKey, tessolink::config::layout::kNotifyPipeTimeout,
                                     250);
    // Switched before the send starts, so that its 250 ms deadline is measured on the manual
    // clock.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    // The send blocks, so it needs its own thread while this one moves the clock.
    std::future<DWORD> sent = std::async(std::launch::async, [] { return SendNotifyPipeMessage(0x10, 0, 0, nullptr, 0); });
    // Advancing before the deadline is registered would place it 250 ms after the new time, and
    // the send would never time out.
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    standin::clock::Advance(250);
    EXPECT_EQ(sent.get(), 0u);
    // Released only after the result is read, so the zero cannot stem from a reply, and before the
    // server is destroyed with its handler still waiting.
    release.set_value();
}

TEST(NotifyPipe, TheSendTimeoutSettingIsBounded) {
    NotifyServer server;
    ASSERT_TRUE(server.Started());
    // Values from 1 to 600000 are used as they are. Anything outside falls back to 5000 and is not
    // clamped: 600001 gives 5000, not 600000.
    const std::pair<DWORD, int> cases[] = {{1, 1}, {600000, 600000}, {600001, 5000}, {0xFFFFFFFFu, 5000}, {0, 5000}};
    for (const auto& [setting, expected] : cases) {
        // Changed between sends in the same process, so each send must pick up the current
        // setting.
        options_fixture::SetMachineDword(tessolink::config::layout::kSslvpnKey,
                                         tessolink::config::layout::kNotifyPipeTimeout, setting);
        standin::utilsdll::ClearMessageCalls();
        SendNotifyPipeMessage(1, 0, 0, nullptr, 0);
        const auto calls = standin::utilsdll::MessageCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].timeoutMs, expected) << setting;
    }
}

}  // namespace
