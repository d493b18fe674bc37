/*
 * Serves named pipes over Unix sockets inside one process. Joining a pipe name finds its live
 * listener in a process-wide registry or binds a new socket, and the instances then share that
 * listener by reference count. The listener's thread accepts a client, reads its first record, and
 * either hands the socket to a free instance or answers and hangs up. Connect and Disconnect move
 * an instance in and out of the free state. Locks nest in one direction: the listener's mutex
 * first, then the instance's mutex_.
 */
#include "platform/win32/pipe_server.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "platform/win32/named_hash.h"
#include "platform/win32/pipe_wire.h"
#include "platform/win32/pipes.h"

namespace standin {

// Owns the listening socket, its file and the accept thread for one pipe name. The instances hold
// it by shared_ptr, so the destructor runs after the last of them has let go.
class PipeListener {
public:
    PipeListener(std::u16string key, std::string path, int listenFd, DWORD maxInstances, bool messageType,
                 DWORD defaultTimeOut);
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    const std::u16string key;
    const DWORD maxInstances;
    const bool messageType;
    const DWORD defaultTimeOut;

    std::mutex mutex;
    // Raw pointers without ownership: the PipeInstance constructor adds itself and its destructor
    // removes itself before anything else, so an entry seen under the mutex is still alive.
    std::vector<PipeInstance*> instances;  // guarded by mutex

private:
    void Run();
    void Serve(int fd);

    const std::string path_;
    const int listenFd_;
    // Inode of the socket file at path_, compared before unlinking. It stays 0 when the file could
    // not be examined, and the destructor then finds no match.
    ino_t inode_ = 0;
    // An eventfd that the destructor writes once and nobody reads, so it stays readable and ends a
    // wait in Serve as well as the next one in Run.
    int stopFd_ = -1;
    std::thread thread_;
};

namespace {

// Clients are served one after another on the listener's thread, so this bounds how long one that
// sends no first record can hold up the rest.
constexpr int kHelloLimitMs = 2000;

struct ListenerRegistry {
    std::mutex mutex;
    // Weak pointers, so the registry does not keep a listener alive. An expired entry stays in the
    // map until the name is created again.
    std::map<std::u16string, std::weak_ptr<PipeListener>> byName;
};

ListenerRegistry& Registry() {
    // Allocated and not freed, so the registry stays usable while other static objects are being
    // destroyed at exit.
    static auto* registry = new ListenerRegistry();
    return *registry;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 characters
    // passes and one of 108 is refused.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a server answers on the socket path (a connect that is not refused).
bool SomeoneListens(const sockaddr_un& address) {
    int probe = pipewire::NewSocket();
    if (probe < 0) return false;
    bool alive = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return alive;
}

DWORD BindSocket(const std::string& path, int* listenFd) {
    sockaddr_un address{};
    if (!FillAddress(path, &address)) return ERROR_FILENAME_EXCED_RANGE;
    // The second attempt is for a leftover socket file. The first bind then fails with EADDRINUSE,
    // the probe gets no connection, the file is unlinked, and the next bind can create it afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = pipewire::NewSocket();
        if (fd < 0) return ERROR_TOO_MANY_OPEN_FILES;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            if (listen(fd, 64) != 0) {
                close(fd);
                unlink(path.c_str());
                return ERROR_GEN_FAILURE;
            }
            *listenFd = fd;
            return ERROR_SUCCESS;
        }
        // Saved before close, which may overwrite errno.
        int error = errno;
        close(fd);
        if (error != EADDRINUSE) return error == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
        // Another process serves the name, or a dead server left its socket behind.
        if (SomeoneListens(address)) return ERROR_ACCESS_DENIED;
        unlink(path.c_str());
    }
    return ERROR_ACCESS_DENIED;
}

}  // namespace

PipeListener::PipeListener(std::u16string keyText, std::string path, int listenFd, DWORD max, bool message,
                           DWORD timeout)
    : key(std::move(keyText)),
      maxInstances(max),
      messageType(message),
      defaultTimeOut(timeout),
      path_(std::move(path)),
      listenFd_(listenFd) {
    struct stat info {};
    // The inode must come from the path, so stat overwrites what fstat stored. On Linux, fstat on
    // a socket descriptor reports the socket's own inode and not that of the file it is bound to.
    if (fstat(listenFd_, &info) == 0 && stat(path_.c_str(), &info) == 0) inode_ = info.st_ino;
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started last, because Run uses listenFd_ and stopFd_ as soon as the thread begins.
    thread_ = std::thread(&PipeListener::Run, this);
}

PipeListener::~PipeListener() {
    uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    // The thread must be finished before the descriptors below are closed, since it polls both of
    // them.
    if (thread_.joinable()) thread_.join();
    // Remove the socket only while it is still ours (a later server may have replaced a stale one).
    struct stat info {};
    if (stat(path_.c_str(), &info) == 0 && info.st_ino == inode_) unlink(path_.c_str());
    close(listenFd_);
    close(stopFd_);
    // The registry's entry expires with this listener; the next server of the name replaces it.
}

void PipeListener::Run() {
    for (;;) {
        int ready = pipewire::WaitReadable(listenFd_, stopFd_, -1);
        if (ready < 0) return;
        if (ready == 0) return;  // asked to stop
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
    }
}

void PipeListener::Serve(int fd) {
    std::vector<uint8_t> hello;
    // Any outcome but a complete first record drops the client: silence up to the limit, a stop
    // request, or a hang-up. The receive does not block, because the wait has just reported the
    // socket readable.
    if (pipewire::WaitReadable(fd, stopFd_, kHelloLimitMs) != 1 || pipewire::ReceiveRecord(fd, &hello, true) != 0) {
        close(fd);
        return;
    }
    std::optional<pipewire::HelloKind> kind = pipewire::DecodeHello(hello);
    if (!kind) {
        close(fd);
        return;
    }
    // Held from the search to the bind, so the chosen instance can neither be destroyed nor
    // disconnected in between.
    std::lock_guard<std::mutex> lock(mutex);
    auto free = std::find_if(instances.begin(), instances.end(), [](PipeInstance* i) { return i->IsFreeLocked(); });
    pipewire::Welcome welcome;
    welcome.free = free != instances.end();
    welcome.serverPid = static_cast<DWORD>(getpid());
    welcome.defaultTimeoutMs = defaultTimeOut;
    welcome.messageType = messageType;
    welcome.serverSid = pipewire::ServerSid();
    std::vector<uint8_t> record = pipewire::EncodeWelcome(welcome);
    // A probe is told about a free instance without taking it. With one instance free, a Probe
    // gets free = true and is closed below, and an Open that follows can still have the instance.
    if (welcome.free && *kind == pipewire::HelloKind::Open) {
        // The client returns from its open only after the instance holds the connection.
        (*free)->BindLocked(fd, record);
        return;
    }
    // Sent without blocking, since the listener's mutex is held and a full socket buffer would
    // stall Connect, Disconnect and registration.
    pipewire::SendRecord(fd, record.data(), record.size(), true);
    close(fd);
}

std::mutex& ListenerMutex(PipeListener& listener) { return listener.mutex; }

void RegisterInstance(PipeListener& listener, PipeInstance* instance) {
    std::lock_guard<std::mutex> lock(listener.mutex);
    listener.instances.push_back(instance);
}

void UnregisterInstance(PipeListener& listener, PipeInstance* instance) {
    std::lock_guard<std::mutex> lock(listener.mutex);
    auto& list = listener.instances;
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

// An existing listener keeps the limit, message type and default time-out of the call that made
// it; later calls for the name do not change them. The output pointer is set on success alone.
DWORD JoinPipeListener(std::u16string_view pipeName, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                       DWORD defaultTimeOut, std::shared_ptr<PipeListener>* listener) {
    std::u16string key = FoldAsciiCase(pipeName);
    // Held through the bind, so two threads creating the same name cannot both miss the entry and
    // compete for the socket.
    std::lock_guard<std::mutex> lock(Registry().mutex);
    auto it = Registry().byName.find(key);
    if (it != Registry().byName.end()) {
        if (auto existing = it->second.lock()) {
            if ((openMode & FILE_FLAG_FIRST_PIPE_INSTANCE) != 0) return ERROR_ACCESS_DENIED;
            std::lock_guard<std::mutex> instancesLock(existing->mutex);
            if (existing->instances.size() >= existing->maxInstances) return ERROR_PIPE_BUSY;
            *listener = std::move(existing);
            return ERROR_SUCCESS;
        }
    }
    std::string path;
    DWORD error = pipewire::SocketPathFor(pipeName, &path);
    if (error != ERROR_SUCCESS) return error;
    int listenFd = -1;
    error = BindSocket(path, &listenFd);
    if (error != ERROR_SUCCESS) return error;
    auto created = std::make_shared<PipeListener>(key, path, listenFd, maxInstances,
                                                  (pipeMode & PIPE_TYPE_MESSAGE) != 0, defaultTimeOut);
    Registry().byName[key] = created;
    *listener = std::move(created);
    return ERROR_SUCCESS;
}

PipeInstance::PipeInstance(std::shared_ptr<PipeListener> listener, bool overlappedHandle, bool messageType,
                           bool messageRead)
    : PipeEnd(overlappedHandle, messageType, messageRead), listener_(std::move(listener)) {
    // Comes after the members are set up, because from here on the listener's thread may bind a
    // client to this instance, even before Connect is called.
    RegisterInstance(*listener_, this);
}

PipeInstance::~PipeInstance() {
    // Must come first: once off the list, the instance can no longer be handed a client while its
    // I/O is being stopped.
    UnregisterInstance(*listener_, this);
    StopIo();
    std::lock_guard<std::mutex> lock(mutex_);
    CancelOwnLocked(nullptr);
}

DWORD PipeInstance::ServerProcessId() const { return static_cast<DWORD>(getpid()); }
std::string PipeInstance::ServerSid() const { return pipewire::ServerSid(); }

DWORD PipeInstance::NotConnectedError() const {
    return listening_.load() ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED;
}

// Runs on the listener's thread with the listener's mutex held. The connection is attached before
// pending connects complete, so whoever they wake finds it in place.
bool PipeInstance::BindLocked(int fd, const std::vector<uint8_t>& welcome) {
    if (!AttachConnection(fd, &welcome)) return false;  // the connection closed the socket
    bound_ = true;
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (OVERLAPPED* overlapped : pendingConnects_) CompleteOverlapped(overlapped, ERROR_SUCCESS, 0);
        pendingConnects_.clear();
        waiters.swap(connectWaiters_);
    }
    // Woken after mutex_ is released, because a woken Connect takes that mutex at once.
    for (auto& waiter : waiters) waiter->Wake();
    return true;
}

// Needs mutex_ held. A null pointer cancels all pending connects; otherwise those matching the
// given OVERLAPPED. The result tells whether at least one was cancelled.
bool PipeInstance::CancelOwnLocked(OVERLAPPED* overlapped) {
    bool cancelled = false;
    auto& pending = pendingConnects_;
    for (auto it = pending.begin(); it != pending.end();) {
        if (overlapped == nullptr || *it == overlapped) {
            CompleteOverlapped(*it, ERROR_OPERATION_ABORTED, 0);
            it = pending.erase(it);
            cancelled = true;
        } else {
            ++it;
        }
    }
    return cancelled;
}

DWORD PipeInstance::Connect(OVERLAPPED* overlapped) {
    {
        std::lock_guard<std::mutex> lock(ListenerMutex(*listener_));
        // A client was bound before this call, or an earlier connection has not been ended by
        // Disconnect. The OVERLAPPED is left untouched.
        if (bound_) return ERROR_PIPE_CONNECTED;
        listening_ = true;
    }
    auto waiter = std::make_shared<Waiter>();
    for (;;) {
        // Read before the connection check and passed to Block, so a wake that falls between the
        // check and the wait is not missed.
        uint64_t seen = waiter->Generation();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // True on the first pass when a client was bound after the listener's mutex was
            // released above, and on later passes after BindLocked woke this thread.
            if (IsConnectedLocked()) {
                if (overlapped != nullptr) CompleteOverlapped(overlapped, ERROR_SUCCESS, 0);
                return ERROR_SUCCESS;
            }
            if (overlapped != nullptr && OverlappedHandle()) {
                StartOverlapped(overlapped);
                pendingConnects_.push_back(overlapped);
                return ERROR_IO_PENDING;
            }
            connectWaiters_.push_back(waiter);
        }
        waiter->Block(seen, clock::kNever);
        std::lock_guard<std::mutex> lock(mutex_);
        // BindLocked has normally emptied the list already. Removing the waiter here keeps another
        // turn of the loop from queuing it twice.
        connectWaiters_.erase(std::remove(connectWaiters_.begin(), connectWaiters_.end(), waiter),
                              connectWaiters_.end());
    }
}

DWORD PipeInstance::Disconnect() {
    {
        std::lock_guard<std::mutex> lock(ListenerMutex(*listener_));
        // Both flags are cleared, so the instance is not free for new clients until Connect sets
        // listening_ again.
        listening_ = false;
        bound_ = false;
    }
    DropConnection(ERROR_PIPE_NOT_CONNECTED);
    return ERROR_SUCCESS;
}

}  // namespace standin
