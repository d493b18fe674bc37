// Named pipes between two processes: the test is the client, the pipe peer the server.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/identity.h"
#include "platform/win32/unicode.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

using pipepeer::PeerProcess;
using pipetest::Handle;

// The test opens the pipe by this UTF-16 name and the peer gets the same name as a narrow argument
// below. The two must change together, or client and server miss each other.
const std::u16string kPipe = u"\\\\.\\pipe\\KesvaTestPipe";
constexpr const char* kPipeArgument = "\\\\.\\pipe\\KesvaTestPipe";

TEST(PipesAcrossProcesses, EveryWriteArrivesAsOneMessage) {
    PeerProcess peer({"echo", kPipeArgument, "1"});
    // The peer starts on its own schedule. Opening the pipe before its "ready" line could fail
    // with ERROR_FILE_NOT_FOUND.
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid()) << GetLastError();
    ASSERT_TRUE(pipetest::ToMessageRead(client.get()));
    // The list covers an empty message and one of 70000 bytes, which still fits the 100000-byte
    // read buffer below, so one ReadFile per message has to be enough.
    const std::vector<std::string> messages = {"first", "", std::string(70000, 'x'), "last"};
    // The four messages are written before the first read, so several can be queued at once and
    // the pipe has to keep their boundaries.
    for (const std::string& message : messages) ASSERT_TRUE(pipetest::WriteText(client.get(), message));
    for (const std::string& message : messages) {
        std::vector<char> buffer(100000);
        // The odd start value matters for the empty message: ReadFile has to store 0 itself, as an
        // untouched count would give a string of 12345 bytes.
        DWORD got = 12345;
        ASSERT_TRUE(ReadFile(client.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            << GetLastError();
        EXPECT_EQ(std::string(buffer.data(), got), message);
    }
}

struct PartialReadCase {
    const char* name;
    bool messageRead;
    std::vector<DWORD> expectedErrors;  // per 4-byte read of a 10-byte message
    // Runs parallel to expectedErrors, whose size drives the read loop. A shorter list here would
    // be indexed past its end.
    std::vector<DWORD> expectedCounts;
};

// GoogleTest prints a failing parameter through this overload, so the report shows the case's
// name.
void PrintTo(const PartialReadCase& c, std::ostream* out) { *out << c.name; }

class PipesPartialReads : public ::testing::TestWithParam<PartialReadCase> {};

TEST_P(PipesPartialReads, HandOutTheRestOfAMessage) {
    const PartialReadCase& c = GetParam();
    PeerProcess peer({"echo", kPipeArgument, "1"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid()) << GetLastError();
    if (c.messageRead) {
        ASSERT_TRUE(pipetest::ToMessageRead(client.get()));
    }
    ASSERT_TRUE(pipetest::WriteText(client.get(), "0123456789"));
    std::string assembled;
    for (size_t i = 0; i < c.expectedErrors.size(); ++i) {
        char buffer[4];
        DWORD got = 0;
        BOOL ok = ReadFile(client.get(), buffer, sizeof buffer, &got, nullptr);
        // The last error is looked at just for a failed read, because a successful call need not
        // reset it.
        EXPECT_EQ(ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(), c.expectedErrors[i]) << "read " << i;
        EXPECT_EQ(got, c.expectedCounts[i]) << "read " << i;
        // A read that fails with ERROR_MORE_DATA has still delivered its bytes, so they are
        // appended whatever the result: "0123", "4567", then "89".
        assembled.append(buffer, got);
    }
    EXPECT_EQ(assembled, "0123456789");
}

// Ten bytes read four at a time give 4, 4 and 2. In message mode the first two reads report
// ERROR_MORE_DATA because part of the message is left; in byte mode there is no boundary to report
// and the three reads succeed. The names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, PipesPartialReads,
    ::testing::Values(PartialReadCase{"message", true, {ERROR_MORE_DATA, ERROR_MORE_DATA, ERROR_SUCCESS}, {4, 4, 2}},
                      PartialReadCase{"byte", false, {ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS}, {4, 4, 2}}),
    [](const ::testing::TestParamInfo<PartialReadCase>& param) { return std::string(param.param.name); });

TEST(PipesAcrossProcesses, NobodyServingMeansNotFoundAlsoForADeadServersSocket) {
    Handle none(pipetest::OpenClient(kPipe));
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    {
        PeerProcess peer({"echo", kPipeArgument, "1"});
        ASSERT_EQ(peer.ReadLine(), "ready");
        peer.Kill();  // its socket stays behind
    }
    Handle stale(pipetest::OpenClient(kPipe));
    EXPECT_FALSE(stale.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // With no server there is no instance to wait for, so the expected error is
    // ERROR_FILE_NOT_FOUND and not a timeout after the 1000 ms.
    EXPECT_FALSE(WaitNamedPipeW(kPipe.c_str(), 1000));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A new server replaces the stale socket.
    Handle server(CreateNamedPipeW(kPipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr));
    EXPECT_TRUE(server.valid()) << GetLastError();
}

// WaitNamedPipeW for the test pipe with a 20 s limit, on a thread of its own.
class BackgroundWait {
public:
    BackgroundWait()
        : thread_([this] {
              result_ = WaitNamedPipeW(kPipe.c_str(), 20000);
              // The last error belongs to the calling thread, so it has to be fetched here. Finish
              // runs on another thread and would read that thread's own value.
              error_ = GetLastError();
          }) {}
    ~BackgroundWait() {
        // A failed ASSERT returns from the test before Finish is called, and destroying a
        // std::thread that is still joinable ends the program.
        if (thread_.joinable()) thread_.join();
    }
    BackgroundWait(const BackgroundWait&) = delete;
    BackgroundWait& operator=(const BackgroundWait&) = delete;
    // Waits for it to end: its result and last error.
    std::pair<BOOL, DWORD> Finish() {
        // The join also orders the plain fields: the thread's writes to them are complete before
        // they are read. Call this once, as a second join throws.
        thread_.join();
        return {result_, error_};
    }

private:
    // Starts as the opposite of the FALSE that the tests expect, so a result that was not stored
    // cannot pass for a timeout.
    BOOL result_ = TRUE;
    DWORD error_ = 0;
    // Declared last because members are initialised in this order. The thread starts during
    // construction, and initialising the result fields after that could overwrite what it stored.
    std::thread thread_;
};

TEST(PipesAcrossProcesses, BusyUntilAnInstanceIsFreeAndWaitTimesOutOnTheClock) {
    PeerProcess peer({"echo", kPipeArgument, "1"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle first(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(first.valid()) << GetLastError();
    Handle second(pipetest::OpenClient(kPipe));
    EXPECT_FALSE(second.valid());
    // The pipe exists but its instance is taken by the first client, which is why this is
    // ERROR_PIPE_BUSY and not ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

    // The mode is set before the wait starts, so that its deadline is taken on a clock that stands
    // still.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    BackgroundWait waiting;
    // The deadline must be registered before the clock moves. An advance made earlier would not
    // count towards the wait, which would then stay short of its end.
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    // The two steps add up to exactly 20000 ms: the first stops 1 ms before the limit and the
    // second reaches it.
    standin::clock::Advance(19999);
    standin::clock::Advance(1);
    EXPECT_EQ(waiting.Finish(), std::make_pair(FALSE, static_cast<DWORD>(ERROR_SEM_TIMEOUT)));

    first.Close();  // the peer sees the end, disconnects and listens again
    BOOL waited = FALSE;
    // The clock is still in manual mode and nobody advances it now, so this wait cannot run out.
    // It has to end because the instance became free.
    std::thread freed([&] { waited = WaitNamedPipeW(kPipe.c_str(), 20000); });
    freed.join();
    EXPECT_TRUE(waited) << GetLastError();
    // A successful WaitNamedPipeW does not reserve the instance, so the client still has to open
    // it.
    Handle third(pipetest::OpenClient(kPipe));
    EXPECT_TRUE(third.valid()) << GetLastError();
}

TEST(PipesAcrossProcesses, WaitKeepsItsLimitWhileAHungServerNeverAnswers) {
    PeerProcess peer({"echo", kPipeArgument, "1"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    // Stopped, its socket still takes connections, but nobody answers them.
    ASSERT_EQ(kill(peer.Pid(), SIGSTOP), 0);
    standin::clock::SetMode(standin::clock::Mode::Manual);
    BackgroundWait waiting;
    // The limit is on the clock from the call on, so the wait for the answer already has its deadline.
    const bool pending = standin::clock::WaitForPendingDeadlines(1, std::chrono::seconds(2));
    // Not an ASSERT: returning here would leave the destructor of the wait joining a thread that
    // may be stuck on the stopped peer. The code below has to run in either case.
    EXPECT_TRUE(pending);
    if (pending) {
        standin::clock::Advance(19999);
        // After 19999 ms the deadline must still be pending, which shows that the wait did not
        // give up early.
        EXPECT_TRUE(standin::clock::WaitForPendingDeadlines(1));
        standin::clock::Advance(1);
    } else {
        kill(peer.Pid(), SIGCONT);  // lets a wait without that deadline end
    }
    // When the deadline was pending, the peer is still stopped here, so the result cannot come
    // from a late answer. Continuing it before the join could let the server answer first.
    const std::pair<BOOL, DWORD> result = waiting.Finish();
    kill(peer.Pid(), SIGCONT);
    EXPECT_EQ(result, std::make_pair(FALSE, static_cast<DWORD>(ERROR_SEM_TIMEOUT)));
}

TEST(PipesAcrossProcesses, APeerDyingMidExchangeBreaksThePipeWithoutASignal) {
    // The default action is set explicitly because an ignored SIGPIPE, possibly inherited from the
    // parent process, would hide a signal raised by the write below.
    signal(SIGPIPE, SIG_DFL);  // a SIGPIPE would end this test program
    PeerProcess peer({"die", kPipeArgument});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid()) << GetLastError();
    ASSERT_TRUE(pipetest::WriteText(client.get(), "request"));
    char reply[64];
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(client.get(), reply, sizeof reply, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(peer.Finish(), 3);
    EXPECT_FALSE(pipetest::WriteText(client.get(), "after the end"));
    // The two directions report the lost peer differently: the read fails with ERROR_BROKEN_PIPE,
    // a write after it with ERROR_NO_DATA.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
}

TEST(PipesAcrossProcesses, TheClientSeesTheServersProcessIdAndUser) {
    const std::string serverSid = "S-1-5-21-2000-2000-2000-1107";
    // The SID goes to the peer as an extra setting and is not set in the test's own environment,
    // so reading it back shows that it belongs to the server.
    PeerProcess peer({"echo", kPipeArgument, "1"}, {std::string("TESSOLINK_SID=") + serverSid});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid()) << GetLastError();
    ULONG pid = 0;
    ASSERT_TRUE(GetNamedPipeServerProcessId(client.get(), &pid));
    EXPECT_EQ(pid, static_cast<ULONG>(peer.Pid()));
    std::string sid;
    ASSERT_TRUE(standin::NamedPipeServerSid(client.get(), &sid));
    EXPECT_EQ(sid, serverSid);
    // The identity tables agree: the process behind the id runs as that user.
    std::optional<standin::identity::ProcessRecord> server = standin::identity::FindProcess(pid);
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->userSid, serverSid);
}

TEST(PipesAcrossProcesses, ATimedOutOverlappedReadCancelledNeverWritesIntoItsReleasedBuffer) {
    PeerProcess peer({"echo", kPipeArgument, "1"});
    ASSERT_EQ(peer.ReadLine(), "ready");
    // Without the overlapped flag the read below would block this thread, as nothing has been sent
    // that the peer could echo.
    Handle client(pipetest::OpenClient(kPipe, FILE_FLAG_OVERLAPPED));
    ASSERT_TRUE(client.valid()) << GetLastError();
    ASSERT_TRUE(pipetest::ToMessageRead(client.get()));
    // Manual reset keeps the event signalled after a wait has seen it, so the waits and
    // GetOverlappedResult can share it without taking the signal from each other.
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    standin::clock::SetMode(standin::clock::Mode::Manual);

    // Buffer and OVERLAPPED live on the heap so that the test can really release them while the
    // pipe stays open. Until the read has ended, both must stay alive.
    auto buffer = std::make_unique<char[]>(4096);
    auto overlapped = std::make_unique<OVERLAPPED>();
    overlapped->hEvent = event.get();
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(client.get(), buffer.get(), 4096, &got, overlapped.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(HasOverlappedIoCompleted(overlapped.get()));

    DWORD wait = 0;
    // The wait blocks until the clock reaches its deadline, so it needs its own thread while this
    // one advances the clock.
    std::thread waiting([&] { wait = WaitForSingleObject(event.get(), 20000); });
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    standin::clock::Advance(20000);
    waiting.join();
    ASSERT_EQ(wait, static_cast<DWORD>(WAIT_TIMEOUT));

    // The timeout ended the wait but not the read, which is still pending and still refers to the
    // buffer.
    ASSERT_TRUE(CancelIoEx(client.get(), overlapped.get()));
    // Passing TRUE waits until the cancelled read has really ended. Cancelling is just a request,
    // so releasing the memory before this call returns would be too early.
    EXPECT_FALSE(GetOverlappedResult(client.get(), overlapped.get(), &got, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // A cancelled read signals its event like a finished one. The timeout of 0 makes this a check
    // without waiting.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    buffer.reset();
    overlapped.reset();

    // The answer arriving now lands in the handle, not in the released buffer; the next read gets it.
    ASSERT_TRUE(pipetest::WriteText(client.get(), "late answer"));
    OVERLAPPED second{};
    second.hEvent = event.get();
    char fresh[64];
    BOOL done = ReadFile(client.get(), fresh, sizeof fresh, &got, &second);
    // The echo may or may not have arrived yet, so both an immediate result and a pending read are
    // accepted. GetOverlappedResult then collects either one.
    if (!done) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_TRUE(GetOverlappedResult(client.get(), &second, &got, TRUE)) << GetLastError();
    EXPECT_EQ(std::string(fresh, got), "late answer");
    // The second read has completed, so there is nothing left to cancel and the call fails with
    // ERROR_NOT_FOUND.
    EXPECT_FALSE(CancelIoEx(client.get(), &second));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

}  // namespace
