// MessagePipeServer: the serving side of the suite message pipes, for test doubles.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/suite/utilsdll/msgpipe_wire.h"
#include "platform/win32/events.h"
#include "platform/win32/pipes.h"

namespace standin::utilsdll {

// Shared by the worker threads, with threads[i] serving instances[i]. The threads hold a reference
// to handler, so the State must outlive them.
struct MessagePipeServer::State {
    std::u16string pipe;
    PipeHandler handler;
    HANDLE stop = nullptr;  // a manual-reset event: set to end every instance
    std::vector<HANDLE> instances;
    std::vector<std::thread> threads;
};

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Waits for an overlapped operation or the stop event; false when stopped (the operation is cancelled).
bool Await(HANDLE instance, OVERLAPPED& overlapped, BOOL started, HANDLE stop, DWORD* bytes, DWORD* error) {
    // A true return means only that the server was not stopped; whether the operation worked is in
    // *error. The last error must still be the one from the call that began the operation.
    if (started) {
        *error = GetOverlappedResult(instance, &overlapped, bytes, FALSE) ? ERROR_SUCCESS : GetLastError();
        return true;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        *error = GetLastError();
        return true;
    }
    // When both are signalled the lower index wins, so an operation that has already completed is
    // still handed on before the stop is noticed.
    HANDLE both[] = {overlapped.hEvent, stop};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(instance, &overlapped);
        // Waits until the cancelled operation has really ended, because its OVERLAPPED and buffer
        // belong to Serve and go away once that returns.
        GetOverlappedResult(instance, &overlapped, bytes, TRUE);
        return false;
    }
    *error = GetOverlappedResult(instance, &overlapped, bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
    return true;
}

// Serves the clients of one instance, one after the other, until stopped.
void Serve(HANDLE instance, HANDLE stop, const PipeHandler& handler) {
    // One event is enough for the thread, since connect, read and write never overlap in time
    // here.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
        OVERLAPPED connect{};
        connect.hEvent = event;
        DWORD bytes = 0;
        DWORD error = ERROR_SUCCESS;
        BOOL connected = ConnectNamedPipe(instance, &connect);
        // A client may have opened the pipe before this call; that counts as connected, not as a
        // failure.
        if (!connected && GetLastError() == ERROR_PIPE_CONNECTED) connected = TRUE;
        if (!Await(instance, connect, connected, stop, &bytes, &error)) break;
        for (;;) {
            std::vector<uint8_t> record;
            do {
                size_t offset = record.size();
                // Reads the next piece behind what has already arrived. A message of 100000 bytes
                // takes two rounds, 65536 bytes with ERROR_MORE_DATA and then 34464.
                record.resize(offset + kReadChunk);
                OVERLAPPED read{};
                read.hEvent = event;
                BOOL done = ReadFile(instance, record.data() + offset, static_cast<DWORD>(kReadChunk), &bytes, &read);
                if (!Await(instance, read, done, stop, &bytes, &error)) {
                    CloseHandle(event);
                    return;
                }
                // Cuts off the unused part of the chunk, so that the record's size is exactly what
                // DecodeRequest compares with the declared length.
                record.resize(offset + (error == ERROR_SUCCESS || error == ERROR_MORE_DATA ? bytes : 0));
            } while (error == ERROR_MORE_DATA);
            if (error != ERROR_SUCCESS) break;  // the client left
            std::optional<PipeMessage> message = wire::DecodeRequest(record.data(), record.size());
            if (!message) break;  // not our framing: drop the client
            // Runs on this instance's thread. With more than one instance the same handler object
            // can be called from several threads at once, so it has to guard its own state, and
            // the destructor waits for a call in progress to return.
            std::optional<PipeAnswer> answer = handler(*message);
            if (!message->expectsReply) continue;
            // Leaving the loop disconnects the client, which ends its wait for a reply with a
            // broken pipe.
            if (!answer) break;
            std::vector<uint8_t> reply = wire::EncodeReply(*answer);
            OVERLAPPED write{};
            write.hEvent = event;
            BOOL done = WriteFile(instance, reply.data(), static_cast<DWORD>(reply.size()), &bytes, &write);
            if (!Await(instance, write, done, stop, &bytes, &error)) {
                CloseHandle(event);
                return;
            }
            if (error != ERROR_SUCCESS) break;
        }
        // The instance has to be disconnected from the old client before ConnectNamedPipe can
        // accept the next one.
        DisconnectNamedPipe(instance);
    }
    CloseHandle(event);
}

}  // namespace

// Creates all the instances first and then starts one thread for each. If a creation fails, those
// already made still serve: with 3 asked for and the third failing, two clients can be served at a
// time.
MessagePipeServer::MessagePipeServer(std::u16string pipe, PipeHandler handler, int instances)
    : state_(std::make_unique<State>()) {
    state_->pipe = std::move(pipe);
    state_->handler = std::move(handler);
    state_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (instances < 1) instances = 1;
    for (int i = 0; i < instances; ++i) {
        HANDLE instance = CreateNamedPipeW(state_->pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, static_cast<DWORD>(instances),
                                           65536, 65536, 0, nullptr);
        if (instance == INVALID_HANDLE_VALUE) break;
        state_->instances.push_back(instance);
    }
    for (HANDLE instance : state_->instances) {
        // Passes the handler by reference, so the threads share one object and any state it keeps.
        state_->threads.emplace_back(Serve, instance, state_->stop, std::cref(state_->handler));
    }
}

// The order matters: the event ends the waits, the joins make sure no thread still uses a handle
// or the handler, and only then are the handles closed.
MessagePipeServer::~MessagePipeServer() {
    SetEvent(state_->stop);
    for (std::thread& thread : state_->threads) thread.join();
    for (HANDLE instance : state_->instances) CloseHandle(instance);
    CloseHandle(state_->stop);
}

// True as soon as one instance exists, even if fewer were made than asked for.
bool MessagePipeServer::Started() const { return !state_->instances.empty(); }

}  // namespace standin::utilsdll
