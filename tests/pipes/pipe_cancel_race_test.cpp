// Cancels racing with arriving data: a cancelled read never receives data, no message is lost, and the
// buffer is never written after CancelIoEx returns.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/win32/events.h"
#include "tests/pipes/pipe_test_util.h"

namespace {

using pipetest::Handle;

// Only a read that ends with data advances next, so a cancelled read is repeated and must meet the
// same message. A message swallowed by a cancel, or delivered twice, would make the text differ
// from the expected number.
TEST(PipeCancelRace, EveryMessageArrivesOnceWhileReadsAreCancelled) {
    const std::u16string name = u"\\\\.\\pipe\\KesvaRace";
    Handle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0,
                                   0, 0, nullptr));
    Handle client(pipetest::OpenClient(name, FILE_FLAG_OVERLAPPED));
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(pipetest::ToMessageRead(client.get()));
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    constexpr int kMessages = 200;

    // Declared after the handles, so when a failed assertion leaves the test early the writer is
    // joined while they are still open.
    std::jthread writer([&] {
        for (int i = 0; i < kMessages; ++i) pipetest::WriteText(server.get(), "message " + std::to_string(i));
    });
    int next = 0;
    int cancelled = 0;
    while (next < kMessages) {
        auto buffer = std::make_unique<char[]>(64);
        std::memset(buffer.get(), 0, 64);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        DWORD got = 0;
        BOOL ok = ReadFile(client.get(), buffer.get(), 64, &got, &overlapped);
        if (!ok) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        }
        // Pending reads are cancelled while next is 0, 3, 6 and so on; the others wait for their
        // data, so the loop moves on.
        if (!ok && (next % 3) == 0) {
            std::thread cancelling([&] { CancelIoEx(client.get(), &overlapped); });
            cancelling.join();
        }
        // The cancel may lose to an arriving message; the read then succeeds and its text counts.
        // Waiting here also ensures that the read is over before its buffer is freed.
        BOOL result = GetOverlappedResult(client.get(), &overlapped, &got, TRUE);
        if (!result) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
            ASSERT_EQ(got, 0u);
            ++cancelled;
            buffer.reset();  // released at once: a late write into it would be caught by the sanitizers
            continue;
        }
        ASSERT_EQ(std::string(buffer.get(), got), "message " + std::to_string(next));
        ++next;
    }
    writer.join();
    RecordProperty("cancelled", cancelled);
}

}  // namespace
