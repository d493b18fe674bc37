// The client side of the named-pipe stand-in: CreateFile on "\\.\pipe\NAME" and WaitNamedPipe.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/identity.h"
#include "platform/win32/pipe_end.h"
#include "platform/win32/pipe_wire.h"
#include "platform/win32/pipes.h"
#include "platform/win32/unicode.h"
#include "platform/win32/waiter.h"

namespace standin {
namespace {

// How long the client waits, in real time, for the server's listener to answer its first record. The
// listener answers at once; only a hung server process makes it run out.
constexpr int kWelcomeLimitMs = 5000;
// How often WaitNamedPipe asks the server again, and looks for its answer while it has none.
constexpr auto kWaitPoll = std::chrono::milliseconds(5);
// Windows' default when a server gives 0 as its default time-out.
constexpr DWORD kSystemDefaultTimeOutMs = 50;

class PipeClient : public PipeEnd {
public:
    PipeClient(bool overlappedHandle, const pipewire::Welcome& welcome)
        : PipeEnd(overlappedHandle, welcome.messageType, false), welcome_(welcome) {}
    ~PipeClient() override { StopIo(); }

    DWORD ServerProcessId() const override { return welcome_.serverPid; }
    std::string ServerSid() const override { return welcome_.serverSid; }
    void Attach(int fd) { AttachConnection(fd); }

protected:
    DWORD NotConnectedError() const override { return ERROR_PIPE_NOT_CONNECTED; }

private:
    const pipewire::Welcome welcome_;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Waits for the listener's answer on `fd`: at most kWelcomeLimitMs in real time (ERROR_PIPE_BUSY after
// that) and, for a caller with a deadline of its own, not past that deadline on the clock
// (ERROR_SEM_TIMEOUT), so a server that never answers cannot stretch the caller's time limit.
DWORD AwaitWelcome(int fd, int64_t deadline) {
    clock::WorkerHold hold;  // real I/O: the auto clock must not jump past a waiter meanwhile
    if (deadline == clock::kNever) {
        return pipewire::WaitReadable(fd, -1, kWelcomeLimitMs) == 1 ? ERROR_SUCCESS : ERROR_PIPE_BUSY;
    }
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWelcomeLimitMs);
    auto waiter = std::make_shared<Waiter>();
    for (;;) {
        const uint64_t seen = waiter->Generation();
        const int ready = pipewire::WaitReadable(fd, -1, 1);
        if (ready == 1) return ERROR_SUCCESS;
        if (ready < 0 || std::chrono::steady_clock::now() >= realEnd) return ERROR_PIPE_BUSY;
        if (waiter->Block(seen, deadline, kWaitPoll) == Waiter::Outcome::DeadlineReached) return ERROR_SEM_TIMEOUT;
    }
}

// A server announces its own user, and any local process can bind a pipe's socket first: the kernel's
// credentials of the peer decide whether the announcement counts. A server running as root (it acts for
// the machine) or as this process's own Linux account may hold the simulated user it announces; a server
// of any other account is the user its account stands for.
DWORD CheckServerUser(int fd, std::string* announced) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return ERROR_ACCESS_DENIED;
    if (peer.uid != 0 && peer.uid != geteuid()) *announced = identity::LinuxAccountSid(peer.uid);
    return ERROR_SUCCESS;
}

// Connects to the pipe's socket and asks for an instance (or only whether one is free), waiting for the
// answer until `deadline` on the clock at the latest (clock::kNever: the real-time limit alone). On
// success `fd` holds the connection and `welcome` the server's answer, whose `free` says whether it was
// granted.
DWORD Handshake(std::u16string_view pipeName, pipewire::HelloKind kind, int64_t deadline, int* fd,
                pipewire::Welcome* welcome) {
    std::string path;
    DWORD error = pipewire::SocketPathFor(pipeName, &path);
    if (error != ERROR_SUCCESS) return error;
    Descriptor socket(pipewire::NewSocket());
    if (socket.get() < 0) return ERROR_TOO_MANY_OPEN_FILES;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket, or one whose server died: nobody serves the name.
        if (errno == ENOENT || errno == ECONNREFUSED) return ERROR_FILE_NOT_FOUND;
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
    }
    std::vector<uint8_t> hello = pipewire::EncodeHello(kind);
    if (pipewire::SendRecord(socket.get(), hello.data(), hello.size(), false) != 0) return ERROR_FILE_NOT_FOUND;
    error = AwaitWelcome(socket.get(), deadline);
    if (error != ERROR_SUCCESS) return error;
    std::vector<uint8_t> answer;
    int received = pipewire::ReceiveRecord(socket.get(), &answer, true);
    if (received == ENOTCONN) return ERROR_FILE_NOT_FOUND;  // the server went away meanwhile
    if (received != 0) return ERROR_GEN_FAILURE;
    std::optional<pipewire::Welcome> decoded = pipewire::DecodeWelcome(answer);
    if (!decoded) return ERROR_BAD_PIPE;
    error = CheckServerUser(socket.get(), &decoded->serverSid);
    if (error != ERROR_SUCCESS) return error;
    *welcome = *decoded;
    *fd = socket.release();
    return ERROR_SUCCESS;
}

HANDLE FailOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

HANDLE OpenPipe(std::u16string_view path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags) {
    std::optional<std::u16string> name = pipewire::PipeNameOf(path);
    if (!name) return FailOpen(ERROR_INVALID_NAME);
    int fd = -1;
    pipewire::Welcome welcome;
    DWORD error = Handshake(*name, pipewire::HelloKind::Open, clock::kNever, &fd, &welcome);
    if (error != ERROR_SUCCESS) return FailOpen(error);
    if (!welcome.free) {
        close(fd);
        return FailOpen(ERROR_PIPE_BUSY);
    }
    auto client = std::make_shared<PipeClient>((flags & FILE_FLAG_OVERLAPPED) != 0, welcome);
    client->Attach(fd);
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(client));
}

[[maybe_unused]] const bool kRegistered = (RegisterDeviceOpener(u"\\\\.\\pipe\\", &OpenPipe), true);

BOOL Report(DWORD error) {
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

DWORD NamedPipeAvailability(std::u16string_view path) {
    std::optional<std::u16string> name = pipewire::PipeNameOf(path);
    if (!name) return ERROR_INVALID_NAME;
    int fd = -1;
    pipewire::Welcome welcome;
    DWORD error = Handshake(*name, pipewire::HelloKind::Probe, clock::kNever, &fd, &welcome);
    if (fd >= 0) close(fd);
    if (error != ERROR_SUCCESS) return error;
    return welcome.free ? ERROR_SUCCESS : ERROR_PIPE_BUSY;
}

}  // namespace standin

extern "C" BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeOut) {
    if (name == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::optional<std::u16string> pipeName = standin::pipewire::PipeNameOf(name);
    if (!pipeName) return standin::Report(ERROR_INVALID_NAME);
    // The time limit counts from this call. With the server's default it is known once the server has
    // answered (a server that never answers gives the system's default).
    const int64_t start = standin::clock::Now();
    const bool serverDefault = timeOut == NMPWAIT_USE_DEFAULT_WAIT;
    int64_t deadline = serverDefault ? standin::clock::kNever : standin::clock::DeadlineAfterMs(timeOut);
    auto waiter = std::make_shared<standin::Waiter>();
    for (;;) {
        uint64_t seen = waiter->Generation();
        int fd = -1;
        standin::pipewire::Welcome welcome;
        DWORD error = standin::Handshake(*pipeName, standin::pipewire::HelloKind::Probe, deadline, &fd, &welcome);
        if (fd >= 0) close(fd);
        if (error == ERROR_FILE_NOT_FOUND) return standin::Report(ERROR_FILE_NOT_FOUND);
        if (error == ERROR_SEM_TIMEOUT) return standin::Report(ERROR_SEM_TIMEOUT);
        if (error == ERROR_SUCCESS && welcome.free) return TRUE;
        if (serverDefault && deadline == standin::clock::kNever) {
            const DWORD limit =
                welcome.defaultTimeoutMs != 0 ? welcome.defaultTimeoutMs : standin::kSystemDefaultTimeOutMs;
            deadline = start + static_cast<int64_t>(limit) * standin::clock::kTicksPerMs;
        }
        if (waiter->Block(seen, deadline, standin::kWaitPoll) == standin::Waiter::Outcome::DeadlineReached) {
            return standin::Report(ERROR_SEM_TIMEOUT);
        }
    }
}

extern "C" BOOL WaitNamedPipeA(LPCSTR name, DWORD timeOut) {
    if (name == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::u16string wide = standin::Utf8ToUtf16(name);
    return WaitNamedPipeW(wide.c_str(), timeOut);
}
