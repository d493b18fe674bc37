/*
 * Times message pipes: a request and reply round trip, synchronous and overlapped, and the opening
 * and closing of connections. The round trips talk to a server thread, while the open and close
 * benchmarks hold both ends in one thread. All of them use the same pipe name with a limit of one
 * instance, so each must close its server end before the next creates its own. Real time is
 * reported because the calling thread's CPU time would leave out the server thread and the
 * waiting.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/events.h"
#include "platform/win32/pipes.h"

namespace {

constexpr DWORD kRequestSize = 4104;
constexpr DWORD kReplySize = 800;

std::u16string BenchPipeName() {
    std::string name = "\\\\.\\pipe\\bench_" + std::to_string(getpid());
    // Widens char by char, which is correct only because the name is pure ASCII.
    return std::u16string(name.begin(), name.end());
}

// A server thread answering every request with an 800-byte reply until the client leaves.
class ReplyServer {
public:
    // The pipe is created in the constructor, not in the thread, so a client can open it as soon
    // as the constructor returns.
    explicit ReplyServer(const std::u16string& name)
        : pipe_(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                 8192, 8192, 0, nullptr)),
          thread_([this] { Serve(); }) {}
    ~ReplyServer() {
        // Serve ends when the client closes its handle, so the client must be closed before this
        // destructor runs, or the join blocks. The pipe is closed only after the thread has
        // stopped using it.
        thread_.join();
        CloseHandle(pipe_);
    }

private:
    void Serve() {
        // A client may open the pipe before this call; ConnectNamedPipe then returns false with
        // ERROR_PIPE_CONNECTED, which still means a usable connection.
        if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        std::vector<char> request(kRequestSize);
        std::vector<char> reply(kReplySize, 'r');
        DWORD n = 0;
        // The read fails once the client has closed its end, and that ends the loop. A message
        // longer than kRequestSize would end it too, with ERROR_MORE_DATA.
        while (ReadFile(pipe_, request.data(), kRequestSize, &n, nullptr)) {
            if (!WriteFile(pipe_, reply.data(), kReplySize, &n, nullptr)) break;
        }
    }
    // Declared before thread_ because members are initialised in this order and the thread uses
    // the pipe at once.
    HANDLE pipe_;
    std::thread thread_;
};

void BM_PipeRoundTripSync(benchmark::State& state) {
    std::u16string name = BenchPipeName();
    ReplyServer server(name);
    HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A client handle starts in byte mode whatever the server chose; message mode makes one read
    // return one whole reply.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    std::vector<char> request(kRequestSize, 'q');
    std::vector<char> reply(kReplySize);
    for (auto _ : state) {
        DWORD n = 0;
        WriteFile(client, request.data(), kRequestSize, &n, nullptr);
        ReadFile(client, reply.data(), kReplySize, &n, nullptr);
        benchmark::DoNotOptimize(n);
    }
    CloseHandle(client);
}
BENCHMARK(BM_PipeRoundTripSync)->UseRealTime();

// The tunnel client's form: overlapped write and read, each waited for on its event.
void BM_PipeRoundTripOverlapped(benchmark::State& state) {
    std::u16string name = BenchPipeName();
    ReplyServer server(name);
    HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    // One manual-reset event serves both directions, since the read starts only after the wait for
    // the write, and Win32 clears the event when an overlapped operation begins.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<char> request(kRequestSize, 'q');
    std::vector<char> reply(kReplySize);
    for (auto _ : state) {
        OVERLAPPED write{};
        write.hEvent = event;
        DWORD n = 0;
        if (!WriteFile(client, request.data(), kRequestSize, &n, &write)) WaitForSingleObject(event, 10000);
        OVERLAPPED read{};
        read.hEvent = event;
        if (!ReadFile(client, reply.data(), kReplySize, &n, &read)) WaitForSingleObject(event, 20000);
        // Fetches the byte count of the read, which is known only on completion: 800 for a full
        // reply.
        GetOverlappedResult(client, &read, &n, TRUE);
        benchmark::DoNotOptimize(n);
    }
    CloseHandle(event);
    CloseHandle(client);
}
BENCHMARK(BM_PipeRoundTripOverlapped)->UseRealTime();

// A whole connection's life: the server's instance, the client's open with its handshake, both closed.
void BM_PipeInstanceOpenAndClose(benchmark::State& state) {
    std::u16string name = BenchPipeName();
    for (auto _ : state) {
        // No ConnectNamedPipe is needed, as a client can open a newly created instance directly.
        // With a limit of one, the handle must be closed before the next iteration can create the
        // name again.
        HANDLE serverPipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
        HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        benchmark::DoNotOptimize(client);
        CloseHandle(client);
        CloseHandle(serverPipe);
    }
}
BENCHMARK(BM_PipeInstanceOpenAndClose)->UseRealTime();

// A client's open and close at a server that stays: the handshake every message-pipe call pays.
void BM_PipeClientOpenAndClose(benchmark::State& state) {
    std::u16string name = BenchPipeName();
    // Overlapped so that ConnectNamedPipe returns at once; a blocking call would hang the only
    // thread that could open the client.
    HANDLE serverPipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_MESSAGE, 1,
                                         0, 0, 0, nullptr);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (auto _ : state) {
        HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        benchmark::DoNotOptimize(client);
        CloseHandle(client);
        // Closing the client does not free the instance; it must be disconnected before it can
        // listen again.
        DisconnectNamedPipe(serverPipe);
        OVERLAPPED listening{};
        listening.hEvent = event;
        ConnectNamedPipe(serverPipe, &listening);  // pending: the instance waits for the next client
    }
    CloseHandle(event);
    CloseHandle(serverPipe);
}
BENCHMARK(BM_PipeClientOpenAndClose)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
