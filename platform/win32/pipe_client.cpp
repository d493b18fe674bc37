// The client side of the named-pipe stand-in: CreateFile on "\\.\pipe\NAME" and WaitNamedPipe.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/clock.h"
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
// How often WaitNamedPipe asks the server again.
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

// Connects to the pipe's socket and asks for an instance (or only whether one is free). On success `fd`
// holds the connection and `welcome` the server's answer, whose `free` says whether it was granted.
DWORD Handshake(std::u16string_view pipeName, pipewire::HelloKind kind, int* fd, pipewire::Welcome* welcome) {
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
    std::vector<uint8_t> answer;
    {
        clock::WorkerHold hold;  // real I/O: the auto clock must not jump past a waiter meanwhile
        int ready = pipewire::WaitReadable(socket.get(), -1, kWelcomeLimitMs);
        if (ready != 1) return ERROR_PIPE_BUSY;
        int received = pipewire::ReceiveRecord(socket.get(), &answer, true);
        if (received == ENOTCONN) return ERROR_FILE_NOT_FOUND;  // the server went away meanwhile
        if (received != 0) return ERROR_GEN_FAILURE;
    }
    std::optional<pipewire::Welcome> decoded = pipewire::DecodeWelcome(answer);
    if (!decoded) return ERROR_BAD_PIPE;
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
    DWORD error = Handshake(*name, pipewire::HelloKind::Open, &fd, &welcome);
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
    DWORD error = Handshake(*name, pipewire::HelloKind::Probe, &fd, &welcome);
    if (fd >= 0) close(fd);
    if (error != ERROR_SUCCESS) return error;
    return welcome.free ? ERROR_SUCCESS : ERROR_PIPE_BUSY;
}

}  // namespace standin

extern "C" BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeOut) {
    if (name == nullptr) return standin::Report(ERROR_INVALID_PARAMETER);
    std::optional<std::u16string> pipeName = standin::pipewire::PipeNameOf(name);
    if (!pipeName) return standin::Report(ERROR_INVALID_NAME);
    auto waiter = std::make_shared<standin::Waiter>();
    int64_t deadline = 0;
    bool first = true;
    for (;;) {
        uint64_t seen = waiter->Generation();
        int fd = -1;
        standin::pipewire::Welcome welcome;
        DWORD error = standin::Handshake(*pipeName, standin::pipewire::HelloKind::Probe, &fd, &welcome);
        if (fd >= 0) close(fd);
        if (error == ERROR_FILE_NOT_FOUND) return standin::Report(ERROR_FILE_NOT_FOUND);
        if (error == ERROR_SUCCESS && welcome.free) return TRUE;
        if (first) {
            DWORD limit = timeOut;
            if (timeOut == NMPWAIT_USE_DEFAULT_WAIT) {
                limit = welcome.defaultTimeoutMs != 0 ? welcome.defaultTimeoutMs : standin::kSystemDefaultTimeOutMs;
            }
            deadline = standin::clock::DeadlineAfterMs(limit);
            first = false;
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
