// The server side and the handle calls of the named-pipe stand-in, with both ends in this process.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/events.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

using pipetest::Handle;

// Shared by several tests that allow a single instance, so each has to close its server before the
// next one creates its own.
const std::u16string kPipe = u"\\\\.\\pipe\\KesvaServerTest";

// Both the type and the read mode are message, so one server read takes one client write. With the
// default limit of 1, a second call fails while the first instance exists.
HANDLE MessageServer(DWORD flags = 0, DWORD instances = 1) {
    return CreateNamedPipeW(kPipe.c_str(), PIPE_ACCESS_DUPLEX | flags, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                            instances, 4096, 4096, 0, nullptr);
}

// Wrap the call itself in this: the argument is evaluated first, so GetLastError still belongs to
// it. Another call in between could overwrite the error.
DWORD ErrorOf(BOOL ok) { return ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(); }

// Takes one instance from listening to connected to disconnected, and checks the error that each
// end gets in each state.
TEST(PipeServer, ConnectStatesFollowTheClient) {
    Handle server(MessageServer());
    ASSERT_TRUE(server.valid()) << GetLastError();
    char buffer[16];
    DWORD got = 0;
    // No client has opened the pipe yet, so even this blocking read fails at once instead of
    // waiting.
    EXPECT_EQ(ErrorOf(ReadFile(server.get(), buffer, sizeof buffer, &got, nullptr)),
              static_cast<DWORD>(ERROR_PIPE_LISTENING));

    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid()) << GetLastError();
    // The client came before the server asked: the connect reports it.
    EXPECT_EQ(ErrorOf(ConnectNamedPipe(server.get(), nullptr)), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    ASSERT_TRUE(pipetest::WriteText(client.get(), "hello"));
    ASSERT_TRUE(ReadFile(server.get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "hello");

    ASSERT_TRUE(DisconnectNamedPipe(server.get()));
    // The two ends report the same disconnect differently: the client's pipe is broken, while the
    // server's instance still exists but has no client.
    EXPECT_EQ(ErrorOf(ReadFile(client.get(), buffer, sizeof buffer, &got, nullptr)),
              static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(ErrorOf(ReadFile(server.get(), buffer, sizeof buffer, &got, nullptr)),
              static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    // Disconnected and not listening again yet: a new client finds the pipe busy.
    Handle early(pipetest::OpenClient(kPipe));
    // The instance still exists, so the name is found and the error is busy rather than file not
    // found.
    EXPECT_FALSE(early.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
}

TEST(PipeServer, AnOverlappedConnectCompletesWhenAClientOpens) {
    Handle server(MessageServer(FILE_FLAG_OVERLAPPED));
    ASSERT_TRUE(server.valid());
    // Created signalled on purpose: the time-out below then proves that starting the connect reset
    // the event.
    Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    EXPECT_EQ(ErrorOf(ConnectNamedPipe(server.get(), &overlapped)), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    Handle client(pipetest::OpenClient(u"\\\\.\\PIPE\\kesvaservertest"));  // names compare without case
    ASSERT_TRUE(client.valid()) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(event.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Starts at 99 so that the 0 below must have been written by the call.
    DWORD bytes = 99;
    EXPECT_TRUE(GetOverlappedResult(server.get(), &overlapped, &bytes, FALSE));
    EXPECT_EQ(bytes, 0u);
}

TEST(PipeServer, InstanceLimitsAndFirstInstance) {
    Handle first(MessageServer(0, 1));
    ASSERT_TRUE(first.valid());
    Handle second(MessageServer(0, 1));
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    // With this flag the existing instance gives access denied, although the limit of 1 is reached
    // as well and would give busy without it.
    Handle claimed(MessageServer(FILE_FLAG_FIRST_PIPE_INSTANCE, 1));
    EXPECT_FALSE(claimed.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Closing the only instance frees the name, so the same claim now succeeds.
    first.Close();
    Handle again(MessageServer(FILE_FLAG_FIRST_PIPE_INSTANCE, 1));
    EXPECT_TRUE(again.valid()) << GetLastError();
}

TEST(PipeServer, BadArgumentsAreRefused) {
    struct Case {
        const char16_t* name;
        DWORD openMode;
        DWORD pipeMode;
        DWORD instances;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\not\\a\\pipe", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, ERROR_INVALID_NAME},
        {u"\\\\.\\pipe\\x", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 0, ERROR_INVALID_PARAMETER},
        {u"\\\\.\\pipe\\x", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 256, ERROR_INVALID_PARAMETER},
        {u"\\\\.\\pipe\\x", 0, PIPE_TYPE_MESSAGE, 1, ERROR_INVALID_PARAMETER},
        {u"\\\\.\\pipe\\x", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_MESSAGE, 1, ERROR_INVALID_PARAMETER},
        {u"\\\\.\\pipe\\x", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_NOWAIT, 1, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        Handle pipe(CreateNamedPipeW(c.name, c.openMode, c.pipeMode, c.instances, 0, 0, 0, nullptr));
        EXPECT_FALSE(pipe.valid());
        // The streamed values tell which row failed, as all rows share this line.
        EXPECT_EQ(GetLastError(), c.error) << c.openMode << " " << c.pipeMode << " " << c.instances;
    }
}

TEST(PipeServer, ReadModeAndTransact) {
    Handle byteServer(CreateNamedPipeW(u"\\\\.\\pipe\\bytes", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
    ASSERT_TRUE(byteServer.valid());
    Handle byteClient(pipetest::OpenClient(u"\\\\.\\pipe\\bytes"));
    ASSERT_TRUE(byteClient.valid());
    // The pipe's type is fixed by the server, so a client of a byte pipe cannot switch its own end
    // to message reads.
    DWORD mode = PIPE_READMODE_MESSAGE;
    EXPECT_EQ(ErrorOf(SetNamedPipeHandleState(byteClient.get(), &mode, nullptr, nullptr)),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    Handle server(MessageServer());
    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid());
    char reply[8];
    DWORD got = 0;
    char request[] = "ping";
    // A client handle starts in byte-read mode even on a message pipe, and a transaction needs
    // message-read mode.
    EXPECT_EQ(ErrorOf(TransactNamedPipe(client.get(), request, 4, reply, sizeof reply, &got, nullptr)),
              static_cast<DWORD>(ERROR_BAD_PIPE));
    ASSERT_TRUE(pipetest::ToMessageRead(client.get()));
    // The transaction blocks until a reply comes, so the server has to answer from another thread.
    std::thread answering([&] {
        char buffer[16];
        DWORD n = 0;
        if (ReadFile(server.get(), buffer, sizeof buffer, &n, nullptr)) pipetest::WriteText(server.get(), "pong-reply");
    });
    // The reply "pong-reply" has 10 bytes and the buffer 8: the call fails with more data, yet
    // delivers "pong-rep" and leaves "ly" in the pipe.
    EXPECT_EQ(ErrorOf(TransactNamedPipe(client.get(), request, 4, reply, sizeof reply, &got, nullptr)),
              static_cast<DWORD>(ERROR_MORE_DATA));
    answering.join();
    EXPECT_EQ(std::string(reply, got), "pong-rep");
    EXPECT_EQ(ErrorOf(TransactNamedPipe(client.get(), request, 4, reply, sizeof reply, &got, nullptr)),
              static_cast<DWORD>(ERROR_PIPE_BUSY));  // the rest of the last reply is still unread
}

TEST(PipeServer, ARecordLargerThanTheSocketBufferIsRefusedAndThePipeGoesOn) {
    Handle server(MessageServer());
    Handle client(pipetest::OpenClient(kPipe));
    ASSERT_TRUE(client.valid());
    // 8 << 20 is 8,388,608 bytes. Nobody is reading, so the write must be refused outright rather
    // than wait for room.
    std::vector<char> huge(8 << 20, 'h');
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(client.get(), huge.data(), static_cast<DWORD>(huge.size()), &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(written, 0u);
    // The next read must return exactly this text, which shows that no part of the refused record
    // entered the pipe.
    ASSERT_TRUE(pipetest::WriteText(client.get(), "small"));
    char buffer[16];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(server.get(), buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "small");
}

TEST(PipeServer, OverlappedIoCompletesAtOnceOrLaterWithItsResult) {
    Handle server(MessageServer());
    Handle client(pipetest::OpenClient(kPipe, FILE_FLAG_OVERLAPPED));
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(pipetest::ToMessageRead(client.get()));
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));

    OVERLAPPED write{};
    write.hEvent = event.get();
    DWORD done = 0;
    // The empty pipe has room for 3 bytes, so the overlapped write succeeds at once and its result
    // can be fetched without waiting.
    EXPECT_TRUE(WriteFile(client.get(), "abc", 3, &done, &write));
    EXPECT_TRUE(GetOverlappedResult(client.get(), &write, &done, FALSE));
    EXPECT_EQ(done, 3u);

    OVERLAPPED read{};
    read.hEvent = event.get();
    char small[4];
    EXPECT_EQ(ErrorOf(ReadFile(client.get(), small, sizeof small, &done, &read)), static_cast<DWORD>(ERROR_IO_PENDING));
    // Asked not to wait, the call reports that the read is unfinished and leaves it pending.
    EXPECT_EQ(ErrorOf(GetOverlappedResult(client.get(), &read, &done, FALSE)), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    ASSERT_TRUE(pipetest::WriteText(server.get(), "0123456"));
    EXPECT_EQ(WaitForSingleObject(event.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    // The message has 7 bytes and the buffer 4, so the result is a failure that still carries a
    // count of 4. The other 3 bytes stay for the next read.
    EXPECT_EQ(ErrorOf(GetOverlappedResult(client.get(), &read, &done, TRUE)), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(std::string(small, done), "0123");
    // The rest is there at once.
    EXPECT_TRUE(ReadFile(client.get(), small, sizeof small, &done, &read));
    EXPECT_EQ(std::string(small, done), "456");
}

TEST(PipeServer, AWriteIntoAFullPipeWaitsForTheReaderOrItsCancel) {
    Handle server(MessageServer());
    Handle client(pipetest::OpenClient(kPipe, FILE_FLAG_OVERLAPPED));
    ASSERT_TRUE(client.valid());
    std::vector<char> chunk(32768, 'w');
    // Fill the socket buffer until a write has to wait for the reader.
    std::vector<std::unique_ptr<OVERLAPPED>> writes;
    // The records and events are held by pointer because a growing vector moves its elements,
    // while a pending write keeps using the address of its OVERLAPPED.
    std::vector<std::unique_ptr<Handle>> events;
    DWORD done = 0;
    // The bound of 1000 writes, 32,768,000 bytes in all, keeps the loop finite. Should none of
    // them have to wait, the assertion after it fails.
    for (int i = 0; i < 1000; ++i) {
        events.push_back(std::make_unique<Handle>(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
        writes.push_back(std::make_unique<OVERLAPPED>());
        writes.back()->hEvent = events.back()->get();
        if (!WriteFile(client.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &done, writes.back().get())) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
            break;
        }
    }
    // The loop stops at the first write that has to wait, so the last element is the pending one
    // and those before it are complete.
    OVERLAPPED* pending = writes.back().get();
    ASSERT_FALSE(HasOverlappedIoCompleted(pending));
    // A second pending write queues behind it; cancelling it leaves the first alone.
    OVERLAPPED queued{};
    Handle queuedEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    queued.hEvent = queuedEvent.get();
    ASSERT_FALSE(WriteFile(client.get(), "last", 4, &done, &queued));
    // Passing the OVERLAPPED limits the cancel to this one write; a null pointer would cancel the
    // earlier one too.
    ASSERT_TRUE(CancelIoEx(client.get(), &queued));
    // Waits for the cancel to finish, since queued must not leave scope while the operation can
    // still use it.
    EXPECT_EQ(ErrorOf(GetOverlappedResult(client.get(), &queued, &done, TRUE)),
              static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(HasOverlappedIoCompleted(pending));

    // The reader drains the pipe: every write, the waiting one included, arrives whole and in order.
    std::vector<char> buffer(chunk.size());
    // Counts the pending write too: if the seventh had to wait, there are seven reads. Each read
    // frees room, which lets the pending one enter the pipe.
    for (size_t i = 0; i < writes.size(); ++i) {
        ASSERT_TRUE(ReadFile(server.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &done, nullptr));
        EXPECT_EQ(done, chunk.size());
    }
    EXPECT_TRUE(GetOverlappedResult(client.get(), pending, &done, TRUE)) << GetLastError();
    EXPECT_EQ(done, chunk.size());
}

TEST(PipeServer, ClosingTheHandleAbortsItsPendingRead) {
    Handle server(MessageServer());
    // A plain HANDLE, because the test closes it itself below and a second close by an owner would
    // be wrong.
    HANDLE client = pipetest::OpenClient(kPipe, FILE_FLAG_OVERLAPPED);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED read{};
    read.hEvent = event.get();
    char buffer[8];
    DWORD done = 0;
    ASSERT_EQ(ErrorOf(ReadFile(client, buffer, sizeof buffer, &done, &read)), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(CloseHandle(client));
    // A wait of 0 demands that the read was already completed when CloseHandle returned.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(HasOverlappedIoCompleted(&read));
    // The client's handle is gone, so the server's is passed instead; the outcome is taken from
    // the OVERLAPPED.
    EXPECT_EQ(ErrorOf(GetOverlappedResult(server.get(), &read, &done, FALSE)),
              static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    char reply[8];
    // The server sees the client's close as a broken pipe, not as the not-connected state that its
    // own disconnect would bring.
    EXPECT_EQ(ErrorOf(ReadFile(server.get(), reply, sizeof reply, &done, nullptr)), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
