#include "tests/peers/tunnel_service/tunnel_service_double.h"

#include <cstdio>
#include <cstring>

#include "common/tessolink/tunnel/sslvpn_pipe_exchange.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "common/tessolink/tunnel/virtual_adapter.h"
#include "platform/com/machine_facts.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/pipes.h"
#include "platform/win32/system_time.h"
#include "platform/win32/waits.h"

namespace peers {
namespace {

constexpr DWORD kBufferSize = 8192;
// Both faults are cut from or built on a real reply record, so the short length must not exceed
// its size and the long one must not be below it.
constexpr DWORD kShortReply = 100;
constexpr DWORD kLongReply = 900;
constexpr char kVirtualAdapter[] = "kvsvnic";

constexpr char kTunnelAddress[] = "10.212.134.200";
constexpr char kTunnelMask[] = "255.255.255.0";
constexpr int64_t kLeaseSeconds = 24 * 3600;

// The virtual adapter as the service keeps it: a DHCP lease on the tunnel's address while the tunnel is
// up, no address otherwise.
standin::facts::AdapterFact VirtualAdapter(uint32_t status) {
    standin::facts::AdapterFact adapter;
    adapter.name = kVirtualAdapter;
    adapter.serviceName = kVirtualAdapter;
    adapter.netConnectionStatus = static_cast<int>(status);
    const BYTE* mac = tessolink::tunnel::kVirtualAdapterMac;
    // Six pairs of digits, five colons and the NUL make 12 + 5 + 1 = 18 characters.
    char text[18] = {};
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    adapter.macAddress = text;
    adapter.dhcpEnabled = true;
    adapter.ipAddress = status == kAdapterUp ? kTunnelAddress : "0.0.0.0";
    adapter.ipMask = status == kAdapterUp ? kTunnelMask : "0.0.0.0";
    if (status == kAdapterUp) {
        // Converts file-time ticks to Unix seconds: the epoch difference is itself in ticks, so it
        // is subtracted before the division.
        const int64_t now = (standin::clock::SystemTimeTicks() - standin::kUnixEpochAsFileTime) /
                            standin::clock::kTicksPerSecond;
        adapter.leaseObtained = now;
        adapter.leaseExpires = now + kLeaseSeconds;
    }
    return adapter;
}

// Cuts the text to size - 1 characters and leaves the rest of the field zero, so it always ends in
// a NUL: "abcdef" in a field of 4 becomes "abc". The size must be at least 1, or size - 1 wraps
// around.
void CopyText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

TunnelServiceDouble::TunnelServiceDouble() : TunnelServiceDouble(Options{}) {}

TunnelServiceDouble::TunnelServiceDouble(Options options) : options_(options) {
    CopyText(status_.szAdapterName, sizeof status_.szAdapterName, "kesvassl");
    CopyText(status_.szMessage, sizeof status_.szMessage, "Tunnel service double");
}

TunnelServiceDouble::~TunnelServiceDouble() { Stop(); }

DWORD TunnelServiceDouble::Start() {
    // The service's virtual adapter exists while the service runs, and is down until a tunnel comes up.
    if (!standin::facts::SetAdapter(VirtualAdapter(kAdapterDown))) return ERROR_WRITE_FAULT;
    // Manual-reset, so one SetEvent releases every serving thread and the event still reads as set
    // in their later checks.
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // All instances are created before the first thread starts. If one fails, Stop has no threads
    // to join and just closes the pipes made so far; the error is saved first because Stop's own
    // calls can overwrite it.
    for (DWORD i = 0; i < options_.instances; ++i) {
        HANDLE pipe = CreateNamedPipeA(kSslvpnPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, options_.instances, kBufferSize,
                                       kBufferSize, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            Stop();
            return error;
        }
        instances_.push_back(pipe);
    }
    for (HANDLE pipe : instances_) threads_.emplace_back([this, pipe] { ServeInstance(pipe); });
    return ERROR_SUCCESS;
}

// Does nothing when the stop event is null, so it can be called again, as the destructor does
// after an explicit Stop. The threads wait on the stop event and use the pipes, so both stay open
// until the joins are done.
void TunnelServiceDouble::Stop() {
    if (stop_ == nullptr) return;
    SetEvent(stop_);
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    SetBusy(false);
    for (HANDLE pipe : instances_) CloseHandle(pipe);
    instances_.clear();
    CloseHandle(stop_);
    stop_ = nullptr;
}

// Completes an overlapped call whose immediate result is passed as started, waiting for the
// operation or for the stop event. It reads GetLastError, so no other call may come between the
// operation and this one. False means either failure or stop; ServeInstance checks the stop event
// to tell them apart.
bool TunnelServiceDouble::Finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD* done) {
    if (started) return GetOverlappedResult(pipe, &overlapped, done, FALSE) != FALSE;
    const DWORD error = GetLastError();
    // A client that arrived before ConnectNamedPipe was called makes that call report failure with
    // this error, although the connection is there.
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    // The operation's event stands first because the lowest signalled index is returned: if both
    // are set, the finished operation wins over the stop.
    HANDLE waits[2] = {overlapped.hEvent, stop_};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        // Waits for the cancelled operation to end. Until then the system may still write to the
        // OVERLAPPED and the buffer, which belong to the caller and disappear once it returns.
        GetOverlappedResult(pipe, &overlapped, done, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, done, FALSE) != FALSE;
}

bool TunnelServiceDouble::WriteMessage(HANDLE pipe, const uint8_t* data, DWORD size) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    const bool ok = Finish(pipe, overlapped, WriteFile(pipe, data, size, &done, &overlapped), &done);
    CloseHandle(overlapped.hEvent);
    return ok;
}

void TunnelServiceDouble::ServeInstance(HANDLE pipe) {
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD done = 0;
        const bool connected = Finish(pipe, overlapped, ConnectNamedPipe(pipe, &overlapped), &done);
        CloseHandle(overlapped.hEvent);
        if (!connected) {
            if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
            // Resets the instance after a failed connect so that the next round can listen again.
            DisconnectNamedPipe(pipe);
            continue;
        }
        size_t connection = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The number is copied under the mutex, as other instances raise the same counter.
            // Numbering starts at 1.
            connection = ++connections_;
        }
        arrived_.notify_all();
        ServeConnection(pipe, connection);
        // Every way out of ServeConnection leads here, so this call is also what carries out the
        // Break fault: the client loses the pipe without getting a reply.
        DisconnectNamedPipe(pipe);
        if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
    }
}

void TunnelServiceDouble::ServeConnection(HANDLE pipe, size_t connection) {
    std::vector<uint8_t> buffer(kBufferSize);
    std::vector<uint8_t> late;  // a slow reply, held back until the client shows what it did
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD got = 0;
        const bool read = Finish(pipe, overlapped, ReadFile(pipe, buffer.data(), kBufferSize, &got, &overlapped), &got);
        CloseHandle(overlapped.hEvent);
        // Comes before the check of the read's result. A failed read, from a hang-up or a stop,
        // drops the held reply; a successful one sends it ahead of the answer to the message just
        // read.
        if (!late.empty()) {
            // The client did not hang up after its time-out: it gets the stale reply first.
            if (read) WriteMessage(pipe, late.data(), static_cast<DWORD>(late.size()));
            late.clear();
        }
        if (!read) return;
        // Such a message gets no number, no record and no reply, and it uses up no fault.
        if (got != kSslvpnRequestSize) continue;  // not a request of this protocol

        TunnelRequest request;
        request.connection = connection;
        std::memcpy(request.bytes.bytes, buffer.data(), kSslvpnRequestSize);
        request.decoded = DecodeRequest(request.bytes);
        SSL_VPN_PIPE_REPLY reply{};
        bool answers = false;
        ReplyFault fault = ReplyFault::None;
        {
            // The faults go to the requests in the order they are numbered, and a request recorded has
            // taken its fault: another instance's later request can never take it first.
            std::lock_guard<std::mutex> lock(mutex_);
            request.sequence = ++sequence_;
            answers = Handle(request, &reply);
            // A request that gets no reply leaves the queued faults for the next one that does.
            if (answers) fault = TakeFaultLocked(request.decoded.code);
            requests_.push_back(request);
        }
        // Signalled before the reply is written, so a test woken by WaitForRequests may run before
        // the client has its answer.
        arrived_.notify_all();
        if (!answers) continue;

        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&reply);
        switch (fault) {
            case ReplyFault::None:
                if (!WriteMessage(pipe, bytes, sizeof reply)) return;
                break;
            case ReplyFault::Break:
                return;
            case ReplyFault::Short:
                if (!WriteMessage(pipe, bytes, kShortReply)) return;
                break;
            // The whole real reply comes first, then filler up to 900 bytes, all as one message.
            case ReplyFault::Long: {
                std::vector<uint8_t> longer(kLongReply, 0xEE);
                std::memcpy(longer.data(), bytes, sizeof reply);
                if (!WriteMessage(pipe, longer.data(), kLongReply)) return;
                break;
            }
            case ReplyFault::Slow:
                late.assign(bytes, bytes + sizeof reply);
                // Moves the clock one past the client's read time-out. The wait before it lets a
                // deadline become pending first; one set after the advance would count from the
                // later time and not expire.
                if (options_.slowAdvancesClock) {
                    standin::clock::WaitForPendingDeadlines(1, std::chrono::seconds(5));
                    standin::clock::Advance(tessolink::tunnel::kSslvpnReadTimeoutMs + 1);
                }
                break;
        }
    }
}

// Carries out a delayed disconnect once its deadline has passed. No timer does this: it happens
// when the next request is handled or the status is read, so code that looks at the connection
// state calls this first. The caller holds the mutex, and a negative downAt_ means that nothing is
// scheduled.
void TunnelServiceDouble::RefreshLocked() {
    if (downAt_ >= 0 && standin::clock::Now() >= downAt_) {
        status_.bConnectionUp = 0;
        SetAdapterLocked(kAdapterDown);
        downAt_ = -1;
    }
}

void TunnelServiceDouble::SetAdapterLocked(uint32_t status) {
    // An unchanged state is not published again, so a second connect while the tunnel is up keeps
    // the lease times of the first.
    if (adapter_ == status) return;
    adapter_ = status;
    standin::facts::SetAdapter(VirtualAdapter(status));
}

// Applies one request to the shared status and fills the reply; false means that the request gets
// none. The caller holds the mutex, so the reply is a consistent snapshot that later changes do
// not touch.
bool TunnelServiceDouble::Handle(const TunnelRequest& request, SSL_VPN_PIPE_REPLY* reply) {
    RefreshLocked();
    const DecodedRequest& decoded = request.decoded;
    switch (decoded.code) {
        case kSslvpnConnect:
            // With a nonzero Rcode the tunnel stays as it was, but the client still gets a reply
            // carrying that code.
            if (status_.Rcode == 0) {
                status_.bConnectionUp = 1;
                SetAdapterLocked(kAdapterUp);
                // Cancels a disconnect still waiting for its deadline, which would otherwise take
                // the new connection down.
                downAt_ = -1;
            }
            break;
        case kSslvpnDisconnect:
            // Without a delay the reply already shows the connection down. With one it still shows
            // the current state, and RefreshLocked makes the change later.
            if (downDelayMs_ == 0) {
                status_.bConnectionUp = 0;
                SetAdapterLocked(kAdapterDown);
            } else {
                downAt_ = standin::clock::DeadlineAfterMs(downDelayMs_);
            }
            break;
        case kSslvpnGetStatus:
            // Added before the status is copied, so the reply shows the raised values: from 0 with
            // a step of 10, the first query returns 10 and the second 20.
            status_.dwTrafficCounter1 += stepFirst_;
            status_.dwTrafficCounter2 += stepSecond_;
            break;
        case kSslvpnSetConnectionName:
            CopyText(status_.szConnectionName, sizeof status_.szConnectionName, decoded.text);
            return false;
        default:
            break;
    }
    // The header holds the request's code in its first four bytes and its sequence number in the
    // next four, which lets a test match a reply to its request.
    tessolink::tunnel::StoreLittleEndian32(reply->abHeader, decoded.code);
    tessolink::tunnel::StoreLittleEndian32(reply->abHeader + 4, request.sequence);
    reply->status = status_;
    // Mirrored into the status's first reserved bytes, which the client keeps as received, so that tests
    // going through the agent (which hands out the status only) see them too.
    std::memcpy(reply->status.abReserved0, reply->abHeader, sizeof reply->status.abReserved0);
    return true;
}

// Faults queued for the code go first and leave the general queue untouched. After FailNext(Short)
// and FailCode(c, Break), a request c breaks and the next answered request is cut short. A used-up
// queue stays in the map, hence the test for empty. The caller holds the mutex.
ReplyFault TunnelServiceDouble::TakeFaultLocked(uint16_t code) {
    if (auto forCode = codeFaults_.find(code); forCode != codeFaults_.end() && !forCode->second.empty()) {
        ReplyFault fault = forCode->second.front();
        forCode->second.pop_front();
        return fault;
    }
    if (faults_.empty()) return ReplyFault::None;
    ReplyFault fault = faults_.front();
    faults_.pop_front();
    return fault;
}

void TunnelServiceDouble::FailNext(ReplyFault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count; ++i) faults_.push_back(fault);
}

void TunnelServiceDouble::FailCode(uint16_t code, ReplyFault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count; ++i) codeFaults_[code].push_back(fault);
}

// Makes the pipe busy by connecting as a client until no instance is free. True means that the
// last open failed with ERROR_PIPE_BUSY; releasing returns false by design, so its result says
// nothing about success. The blockers are ordinary clients and count in Connections().
bool TunnelServiceDouble::SetBusy(bool busy) {
    std::vector<HANDLE> release;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!busy) release.swap(blockers_);
    }
    for (HANDLE blocker : release) CloseHandle(blocker);
    if (!busy) return false;
    for (;;) {
        HANDLE blocker = CreateFileA(kSslvpnPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OVERLAPPED, nullptr);
        if (blocker == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_PIPE_BUSY;
        // Held only while the list changes, because the serving threads need the same mutex to
        // count each blocker's connection.
        std::lock_guard<std::mutex> lock(mutex_);
        blockers_.push_back(blocker);
    }
}

void TunnelServiceDouble::SetResultCodes(uint32_t rcode, uint32_t hcode) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.Rcode = rcode;
    status_.Hcode = hcode;
}

void TunnelServiceDouble::SetCounters(uint32_t first, uint32_t second) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.dwTrafficCounter1 = first;
    status_.dwTrafficCounter2 = second;
}

void TunnelServiceDouble::SetTrafficStep(uint32_t first, uint32_t second) {
    std::lock_guard<std::mutex> lock(mutex_);
    stepFirst_ = first;
    stepSecond_ = second;
}

void TunnelServiceDouble::SetNeedProxyLogon(bool need) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.needProxyLogonInfo = need ? 1 : 0;
}

// Applies to later disconnect requests; one already scheduled keeps its deadline.
void TunnelServiceDouble::SetDownDelayMs(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    downDelayMs_ = ms;
}

// The callback runs with the mutex held, so calling another locking method of this object from it
// would deadlock. Changing bConnectionUp here leaves the adapter as it is.
void TunnelServiceDouble::EditStatus(const std::function<void(_STATUS&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    edit(status_);
}

_STATUS TunnelServiceDouble::Status() {
    std::lock_guard<std::mutex> lock(mutex_);
    RefreshLocked();
    return status_;
}

uint32_t TunnelServiceDouble::AdapterStatus() {
    std::lock_guard<std::mutex> lock(mutex_);
    RefreshLocked();
    return adapter_;
}

std::vector<TunnelRequest> TunnelServiceDouble::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The count is the total recorded since the object was made, not the number still to come, so the
// call returns at once when enough are already there.
bool TunnelServiceDouble::WaitForRequests(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool TunnelServiceDouble::WaitForConnections(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return connections_ >= count; });
}

TunnelRequest TunnelServiceDouble::LastOnNewestConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    const TunnelRequest* newest = nullptr;
    // Finds the last request of the highest-numbered connection that sent one. The >= lets a later
    // request on the same connection replace an earlier one: for connections 1, 2, 2, 1 the third
    // request is chosen. With no requests the result is a default record.
    for (const TunnelRequest& request : requests_) {
        if (newest == nullptr || request.connection >= newest->connection) newest = &request;
    }
    return newest != nullptr ? *newest : TunnelRequest{};
}

size_t TunnelServiceDouble::Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

}  // namespace peers
