// The suite's message pipes: exchanges and posts over the real pipe (in this process and with another
// process), the results of every failure, and the test routes.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "platform/suite/utilsdll/msgpipe.h"
#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/clock.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

using standin::utilsdll::MessagePipeServer;
using standin::utilsdll::PipeAnswer;
using standin::utilsdll::PipeMessage;

const std::u16string kPipe = u"\\\\.\\pipe\\KC_{A8690EB5-B40F-4438-A4EF-5D5132FC73FE}";
// The same name in narrow form, because the peer process takes it as a command argument. The two
// constants must stay equal, or the exchange with the peer finds no server.
constexpr const char* kPipeArgument = "\\\\.\\pipe\\KC_{A8690EB5-B40F-4438-A4EF-5D5132FC73FE}";

// Changes every field, so a field that is lost, swapped or merely left over from the request shows
// in the answer. A request with id 2, parameters 7 and 9 and data "abcdef" comes back as id 3,
// values 9 and 7 and data "fedcba".
std::optional<PipeAnswer> Echo(const PipeMessage& message) {
    PipeAnswer answer;
    answer.id = message.id + 1;
    answer.value1 = message.param2;
    answer.value2 = message.param1;
    answer.data.assign(message.data.rbegin(), message.data.rend());
    return answer;
}

// Holds the reply together with the storage it is written to. SendText points reply.data and
// reply.dataLength into its own local object, so after a copy those pointers still refer to the
// source: read `data` and `length`, not the pointers.
struct Exchange {
    int result = 0;
    MSGPIPE_REPLY reply{};
    uint64_t length = 0;
    char data[16] = {};
};

// `capacity` is what the call is told about the buffer and must not exceed the 16 bytes of `data`.
// `length` carries it in and brings the reply's size back out. A time-out of 0 selects the
// default.
Exchange SendText(const std::string& text, uint64_t capacity = 16, int timeoutMs = 0) {
    Exchange exchange;
    MSGPIPE_REQUEST request{2, 7, 9, text.data(), static_cast<DWORD>(text.size())};
    exchange.length = capacity;
    exchange.reply.data = exchange.data;
    exchange.reply.dataLength = &exchange.length;
    exchange.result = MsgPipe_SendRecv(kPipe.c_str(), &request, &exchange.reply, timeoutMs);
    return exchange;
}

TEST(MessagePipes, AnExchangeWithAnotherProcessKeepsEveryField) {
    pipepeer::PeerProcess peer({"msg-echo", kPipeArgument});
    // The peer prints this line once it is up; sending before it could find no server on the pipe.
    ASSERT_EQ(peer.ReadLine(), "ready");
    Exchange exchange = SendText("abcdef");
    ASSERT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.reply.id, 3u);
    EXPECT_EQ(exchange.reply.value1, 9u);
    EXPECT_EQ(exchange.reply.value2, 7u);
    EXPECT_EQ(exchange.length, 6u);
    EXPECT_EQ(std::string(exchange.data, 6), "fedcba");
}

// Offers 4 bytes for a 10-byte reply. The length goes in as 4 and comes out as 10, which tells a
// caller how much room a second try needs.
TEST(MessagePipes, AReplyLargerThanTheBufferIsRefusedWithItsSize) {
    MessagePipeServer server(kPipe, Echo);
    ASSERT_TRUE(server.Started());
    Exchange exchange = SendText("0123456789", 4);
    EXPECT_EQ(exchange.result, kMsgPipeReplyTooLarge);
    EXPECT_EQ(exchange.length, 10u);
    EXPECT_EQ(exchange.data[0], 0);  // nothing copied

    // A reply without data needs no buffer (a 12-byte reply header only).
    MSGPIPE_REQUEST request{8, 0, 0, nullptr, 0};
    MSGPIPE_REPLY bare{};
    EXPECT_EQ(MsgPipe_SendRecv(kPipe.c_str(), &request, &bare, -1), 0);
    EXPECT_EQ(bare.id, 9u);
}

// Nothing serves the pipe during the first calls, yet a length of 5 with null data, or a null pipe
// name, gives the bad-arguments result and not the not-served one: arguments are judged before the
// pipe is tried.
TEST(MessagePipes, TransportFailuresHaveTheirOwnResults) {
    EXPECT_EQ(SendText("x").result, kMsgPipeNotServed);
    MSGPIPE_REQUEST request{1, 0, 0, nullptr, 5};
    MSGPIPE_REPLY reply{};
    EXPECT_EQ(MsgPipe_SendRecv(kPipe.c_str(), &request, &reply, 0), kMsgPipeBadArguments);
    EXPECT_EQ(MsgPipe_SendRecv(nullptr, &request, &reply, 0), kMsgPipeBadArguments);

    // A server that answers with something else than a reply of the framing.
    pipetest::Handle raw(CreateNamedPipeW(kPipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                          1, 0, 0, 0, nullptr));
    // Plays the server by hand on its own thread, since SendText blocks until an answer comes. It
    // reads the request first and then writes text that lacks the reply header.
    std::thread answering([&] {
        ConnectNamedPipe(raw.get(), nullptr);
        char buffer[256];
        DWORD got = 0;
        ReadFile(raw.get(), buffer, sizeof buffer, &got, nullptr);
        pipetest::WriteText(raw.get(), "not a reply");
    });
    EXPECT_EQ(SendText("x").result, kMsgPipeBadReply);
    answering.join();
}

TEST(MessagePipes, ABusyPipeAndASilentServerTimeOutOnTheClock) {
    // The handler waits on this promise, so the test decides how long the server stays silent. A
    // shared future is used because it can be copied along with the lambda.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    MessagePipeServer server(
        kPipe,
        [released](const PipeMessage& message) {
            released.wait();
            return Echo(message);
        },
        1);
    // Set before the senders start, so that their deadlines count on manual time and no real
    // seconds pass.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    Exchange silent;
    std::thread first([&] { silent = SendText("slow"); });  // the default time-out, 5000 ms
    // Waits until the first sender is in its timed wait. Starting the second one earlier could let
    // it take the single instance and swap the two results.
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    Exchange busy;
    std::thread second([&] { busy = SendText("queued", 16, 1000); });  // finds the only instance taken
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(2));
    // The second sender's deadline is at 1000 and the first one's at 5000, so this step ends only
    // the second. The 4000 added later brings the clock to 5000 and ends the first.
    standin::clock::Advance(1000);
    second.join();
    EXPECT_EQ(busy.result, kMsgPipeBusy);
    standin::clock::Advance(4000);
    first.join();
    EXPECT_EQ(silent.result, kMsgPipeTimedOut);
    // Lets the waiting handler return before the server object goes out of scope.
    release.set_value();
}

TEST(MessagePipes, APostArrivesWholeAtTheServer) {
    std::promise<PipeMessage> arrived;
    MessagePipeServer server(u"\\\\.\\pipe\\KC_{4F5765F1-F320-4f2f-A7BE-EFED8CA81770}_1",
                             [&](const PipeMessage& message) {
                                 arrived.set_value(message);
                                 return std::nullopt;
                             });
    // Bytes of i * 7 modulo 256 differ from their neighbours (index 37 gives 259, stored as 3), so
    // a shifted or cut record does not compare equal.
    std::vector<uint8_t> record(1540);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(MsgPipe_PostMessage(u"\\\\.\\pipe\\KC_{4F5765F1-F320-4f2f-A7BE-EFED8CA81770}_1", 32999, 0, 0,
                                  record.data(), 1540),
              0);
    // Blocks until the handler has run on the server's side; a post that returned 0 brings no
    // answer to wait for.
    PipeMessage message = arrived.get_future().get();
    EXPECT_FALSE(message.expectsReply);
    EXPECT_EQ(message.id, 32999u);
    EXPECT_EQ(message.data, record);
}

// No server runs here: the route hands the request to Echo directly, then is replaced by a fixed
// result, then removed. The log is cleared first so that index 0 is this test's first call, and
// failed calls are logged as well.
TEST(MessagePipes, RoutesAnswerOrFailInProcessAndEveryCallIsRecorded) {
    standin::utilsdll::ClearMessageCalls();
    standin::utilsdll::RouteMessagePipe(kPipe, Echo);
    Exchange routed = SendText("xy");
    EXPECT_EQ(routed.result, 0);
    EXPECT_EQ(std::string(routed.data, 2), "yx");
    standin::utilsdll::FailMessagePipe(kPipe, -42);
    EXPECT_EQ(SendText("z", 16, -1).result, -42);
    standin::utilsdll::ClearMessagePipe(kPipe);
    EXPECT_EQ(SendText("z").result, kMsgPipeNotServed);

    auto calls = standin::utilsdll::MessageCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].function, "MsgPipe_SendRecv");
    EXPECT_EQ(calls[0].pipe, kPipe);
    EXPECT_EQ(calls[0].id, 2u);
    EXPECT_EQ(calls[0].data, (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_EQ(calls[1].timeoutMs, -1);
    EXPECT_EQ(calls[1].result, -42);
    EXPECT_EQ(calls[2].result, kMsgPipeNotServed);
}

}  // namespace
