/*
 * Matches the caller's one pending operation with what the transfer has received so far. Both
 * sides change the state under mutex_ and then call ProgressLocked, which completes whatever has
 * become possible and queues the notification. The delivering_ flag marks one thread as owner of
 * the queue: the transfer's worker from Send until TransferEnded, afterwards whichever call finds
 * the flag clear. Callbacks run with the lock released, so a callback may issue the next
 * operation. The order is options, Send, ReceiveResponse, then queries and reads one at a time.
 */
#include "platform/winhttp/request.h"

#include <algorithm>
#include <cstring>

#include "platform/crypt/cert_chain.h"
#include "platform/win32/unicode.h"
#include "platform/winhttp/request_text.h"
#include "platform/winhttp/inline_delivery.h"
#include "platform/winhttp/transfer.h"
#include "platform/winhttp/worker_pool.h"

namespace standin::winhttp {
Request::Request(Connect* connect, std::string verb, std::string path, bool secure)
    : InternetObject(ObjectKind::Request, connect), verb_(std::move(verb)), path_(std::move(path)), secure_(secure) {}

Request::~Request() {
    if (clientCertContext_ != nullptr) CertFreeCertificateContext(clientCertContext_);
}

// Sets the last error only when it refuses, so a setter can return FALSE straight away and a
// successful one leaves the last error alone.
bool Request::RefusedAfterSendLocked() const {
    if (sent_) SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    return sent_;
}

// Each line must hold a colon, as ParseHeaderText ensures: the REPLACE branch skips one character
// past the name, and substr would throw on a line that is all name.
BOOL Request::AddHeaders(const std::vector<std::string>& lines, DWORD modifiers) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (RefusedAfterSendLocked()) return FALSE;
    // The predicate holds a view into the caller's line, so it may be used only while that line
    // exists.
    auto sameName = [](std::string_view name) {
        return [name](const std::string& existing) { return SameHeaderName(HeaderName(existing), name); };
    };
    // Every line is checked before one is added, so a clash leaves the list as it was. Only
    // headers already stored count: two new lines with the same name in one call both get in.
    if (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) {
        for (const std::string& line : lines) {
            if (std::any_of(headers_.begin(), headers_.end(), sameName(HeaderName(line)))) {
                SetLastError(ERROR_WINHTTP_HEADER_ALREADY_EXISTS);
                return FALSE;
            }
        }
    }
    for (const std::string& line : lines) {
        if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
            std::string_view name = HeaderName(line);
            // Erases all headers of that name, including one added earlier in this loop, so the
            // last of several equal names wins. An empty or blank value then only removes:
            // "Accept:" drops Accept and adds nothing.
            headers_.erase(std::remove_if(headers_.begin(), headers_.end(), sameName(name)), headers_.end());
            std::string_view value = std::string_view(line).substr(name.size() + 1);
            if (value.find_first_not_of(" \t") == std::string_view::npos) continue;
        }
        headers_.push_back(line);
    }
    return TRUE;
}

BOOL Request::SetSecurityFlags(DWORD flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (RefusedAfterSendLocked()) return FALSE;
    securityFlags_ = flags;
    return TRUE;
}

DWORD Request::SecurityFlags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return securityFlags_;
}

BOOL Request::SetRevocation(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (RefusedAfterSendLocked()) return FALSE;
    revocation_ = on;
    return TRUE;
}

// Passing null records the explicit choice None, which differs from the initial NotSet. Otherwise
// the request takes its own reference, released by the next call or by the destructor, and the
// caller may free its own.
BOOL Request::SetClientCertificate(PCCERT_CONTEXT certificate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (RefusedAfterSendLocked()) return FALSE;
    if (clientCertContext_ != nullptr) CertFreeCertificateContext(clientCertContext_);
    clientCertContext_ = nullptr;
    if (certificate == nullptr) {
        clientCert_ = ClientCertChoice::None;
    } else {
        clientCert_ = ClientCertChoice::Certificate;
        clientCertContext_ = CertDuplicateCertificateContext(certificate);
    }
    return TRUE;
}

BOOL Request::SetCertificateCheck(CertificateCheck check) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (RefusedAfterSendLocked()) return FALSE;
    certificateCheck_ = std::move(check);
    return TRUE;
}

BOOL Request::Send(const std::vector<std::string>& extraHeaders, const void* body, DWORD bodyLength,
                   DWORD_PTR context) {
    // Filled under the lock as one consistent snapshot, so the transfer need not read the
    // request's options later.
    RequestSetup setup;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sent_ || IsClosed()) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        Connect* connect = GetConnect();
        INTERNET_PORT port = connect->Port();
        if (port == INTERNET_DEFAULT_PORT) port = secure_ ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
        setup.url = std::string(secure_ ? "https://" : "http://") + UrlHost(connect->Host()) + ":" +
                    std::to_string(port) + path_;
        setup.verb = verb_;
        setup.secure = secure_;
        setup.headers = headers_;
        // The extra headers go into the snapshot only; headers_ stays unchanged.
        setup.headers.insert(setup.headers.end(), extraHeaders.begin(), extraHeaders.end());
        if (body != nullptr && bodyLength > 0) setup.body.assign(static_cast<const char*>(body), bodyLength);
        // Bits other than the certificate-ignore flags are dropped here, though SecurityFlags
        // still returns them.
        setup.profile.ignoreFlags = securityFlags_ & SECURITY_FLAG_IGNORE_ALL_CERT_ERRORS;
        setup.profile.revocation = revocation_;
        setup.profile.clientCert = clientCert_;
        setup.profile.clientCertId = standin::crypt::ContextSha1Hex(clientCertContext_);
        setup.clientCert = clientCertContext_;
        setup.certificateCheck = certificateCheck_;
    }
    setup.timeouts = GetTimeouts();
    DWORD error = 0;
    // Created before sent_ is set, so a failure leaves the request unsent: its options can still
    // be changed and Send can be called again.
    std::unique_ptr<Transfer> transfer = Transfer::Create(this, std::move(setup), &error);
    if (!transfer) {
        SetLastError(error);
        return FALSE;
    }
    // Must come before the task is posted, since a notification may be raised as soon as the
    // worker starts.
    SetContext(context);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_ = true;
        transferRunning_ = true;
        delivering_ = true;  // the transfer's worker delivers while it runs
    }
    // The transfer uses this object after the call has returned, so its reference is taken before
    // the task can run.
    Retain();
    // Ownership crosses to the worker as a raw pointer, and the task takes it back first thing, so
    // the transfer is destroyed however Run ends.
    Transfer* raw = transfer.release();
    PostTask([raw] {
        std::unique_ptr<Transfer> owned(raw);
        owned->Run();
    });
    return TRUE;
}

// Accepted once per request, because receiveRequested_ is not reset. TRUE means only that the
// operation was accepted; a later failure arrives as REQUEST_ERROR.
BOOL Request::ReceiveResponse() {
    bool start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sendStageDone_ || errorDelivered_ || receiveRequested_ || pending_ != Operation::None || IsClosed()) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        receiveRequested_ = true;
        pending_ = Operation::Receive;
        ProgressLocked();
        start = NeedDeliveryLocked();
    }
    // Delivery happens after the lock is released, because the callback may call straight back
    // into this request.
    if (start) DeliverFromCaller();
    return TRUE;
}

BOOL Request::QueryDataAvailable(LPDWORD available) {
    bool start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!headersDelivered_ || errorDelivered_ || pending_ != Operation::None || IsClosed()) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        // Written only when bytes are already buffered; otherwise the variable is left alone and
        // the count comes with DATA_AVAILABLE.
        if (available != nullptr && AvailableLocked() > 0) {
            *available = static_cast<DWORD>(std::min<size_t>(AvailableLocked(), 0xFFFFFFFFu));
        }
        pending_ = Operation::QueryData;
        ProgressLocked();
        start = NeedDeliveryLocked();
    }
    if (start) DeliverFromCaller();
    return TRUE;
}

// The buffer is kept, not copied, so it must stay valid until the read completes or fails. A size
// of 0 completes at once with length 0, and only then may the buffer be null.
BOOL Request::ReadData(void* buffer, DWORD size, LPDWORD bytesRead) {
    bool start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (buffer == nullptr && size > 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!headersDelivered_ || errorDelivered_ || pending_ != Operation::None || IsClosed()) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        pending_ = Operation::Read;
        readBuffer_ = buffer;
        readSize_ = size;
        // The lock is held from here through the look at queue_.back(), so if the read completed,
        // the last item is this read's own.
        ProgressLocked();
        // Completed at once: the bytes are already in the caller's buffer, as WinHTTP does when data is
        // buffered; the count is also delivered with READ_COMPLETE.
        if (pending_ == Operation::None && !errorDelivered_ && bytesRead != nullptr && !queue_.empty()) {
            *bytesRead = queue_.back().length;
        }
        start = NeedDeliveryLocked();
    }
    if (start) DeliverFromCaller();
    return TRUE;
}

BOOL Request::QueryRawHeaders(void* buffer, LPDWORD bufferLength) {
    std::u16string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!headersDelivered_) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        text = Utf8ToUtf16(rawHeaders_);
    }
    // Sizes are in bytes. Ten UTF-16 units need 22 with the terminator, which is what a too small
    // or null buffer is told; success reports 20, without it.
    DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = needed - sizeof(char16_t);
    return TRUE;
}

BOOL Request::QueryConnectionInfo(void* buffer, LPDWORD bufferLength) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!haveConnectionInfo_) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    if (buffer == nullptr || *bufferLength < sizeof(WINHTTP_CONNECTION_INFO)) {
        *bufferLength = sizeof(WINHTTP_CONNECTION_INFO);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    WINHTTP_CONNECTION_INFO info{};
    info.cbSize = sizeof info;
    info.LocalAddress = localAddress_;
    info.RemoteAddress = remoteAddress_;
    // Built in a local and copied bytewise, so the caller's buffer needs no particular alignment.
    std::memcpy(buffer, &info, sizeof info);
    *bufferLength = sizeof info;
    return TRUE;
}

// Records the addresses without completing the send. A later call overwrites them, so queries
// report the latest connection.
void Request::OnRequestGoing(const sockaddr_storage& local, const sockaddr_storage& remote) {
    std::lock_guard<std::mutex> lock(mutex_);
    localAddress_ = local;
    remoteAddress_ = remote;
    haveConnectionInfo_ = true;
}

void Request::OnServerCertificate(std::vector<standin::crypt::CertificateRef> chain, DWORD chainErrorStatus) {
    std::lock_guard<std::mutex> lock(mutex_);
    serverChain_ = std::move(chain);
    serverChainStatus_ = chainErrorStatus;
}

BOOL Request::QueryServerCertificate(void* buffer, LPDWORD bufferLength) {
    standin::crypt::CertificateRef leaf;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (serverChain_.empty()) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        // Taking a reference under the lock keeps the certificate alive even if the chain is
        // replaced while the context is being built.
        leaf = serverChain_.front();
    }
    if (buffer == nullptr || *bufferLength < sizeof(PCCERT_CONTEXT)) {
        *bufferLength = sizeof(PCCERT_CONTEXT);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The request does not keep the context it hands out, so the caller has to free it.
    PCCERT_CONTEXT context = standin::crypt::CreateContext(leaf.get(), nullptr);
    if (context == nullptr) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return FALSE;
    }
    std::memcpy(buffer, &context, sizeof context);
    *bufferLength = sizeof context;
    return TRUE;
}

BOOL Request::QueryServerChain(void* buffer, LPDWORD bufferLength) {
    std::vector<standin::crypt::CertificateRef> chain;
    DWORD status;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (serverChain_.empty()) {
            SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        // Chain and status are copied under one lock, so they belong to the same certificate
        // report.
        chain = serverChain_;
        status = serverChainStatus_;
    }
    if (buffer == nullptr || *bufferLength < sizeof(PCCERT_CHAIN_CONTEXT)) {
        *bufferLength = sizeof(PCCERT_CHAIN_CONTEXT);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PCCERT_CHAIN_CONTEXT context = standin::crypt::CreateChainContext(chain, status);
    if (context == nullptr) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return FALSE;
    }
    std::memcpy(buffer, &context, sizeof context);
    *bufferLength = sizeof context;
    return TRUE;
}

// Setting both flags together makes the send complete first; a ReceiveResponse issued from that
// callback then finds the headers and completes at once. Nothing is delivered here, as the
// transfer's worker still owns the queue.
void Request::OnFinalHeaders(std::string rawHeaders) {
    std::lock_guard<std::mutex> lock(mutex_);
    rawHeaders_ = std::move(rawHeaders);
    headersReady_ = true;
    goingReady_ = true;
    ProgressLocked();
}

void Request::OnBody(const char* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Storage is reused only once everything in it has been read. With 60 of 100 bytes read, new
    // data is appended and 40 old bytes stay in front of it.
    if (bodyOffset_ > 0 && bodyOffset_ == body_.size()) {
        body_.clear();
        bodyOffset_ = 0;
    }
    body_.append(data, size);
    ProgressLocked();
}

// An error of 0 means a complete body; any other value is reported only after the buffered bytes
// have been read.
void Request::OnFinished(DWORD error, DWORD secureFlags) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    error_ = error;
    secureFlags_ = secureFlags;
    ProgressLocked();
}

bool Request::CancelRequested() const { return cancel_.load(); }

// The handle must stay valid until it is replaced or TransferEnded clears it. Wake-ups use it
// under the same lock, so none can follow the clearing.
void Request::SetWakeTarget(CURLM* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeTarget_ = multi;
}

void Request::CancelInFlight() {
    // Stored before the wake-up, so the woken worker already sees the request to stop.
    cancel_.store(true);
    bool start;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (wakeTarget_ != nullptr) curl_multi_wakeup(wakeTarget_);
        // On a closed request this ends a pending receive, query or read at once. A send still in
        // progress waits for the transfer to finish.
        ProgressLocked();
        start = NeedDeliveryLocked();
    }
    if (start) StartDelivery();
}

// The error is final: once it is queued, even before its callback runs, further operations are
// refused.
void Request::QueueErrorLocked(DWORD api, DWORD error) {
    Queued item{WINHTTP_CALLBACK_STATUS_REQUEST_ERROR};
    item.result.dwResult = api;
    item.result.dwError = error;
    queue_.push_back(item);
    errorDelivered_ = true;
    pending_ = Operation::None;
}

// Called after every change on either side, and harmless when nothing can complete yet. It
// completes at most one operation after the send stage.
void Request::ProgressLocked() {
    if (!sendStageDone_) {
        if (goingReady_) {
            queue_.push_back({WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE});
            sendStageDone_ = true;
        } else if (finished_) {
            // The reason goes ahead of the error that ends the send. A transfer that ended without
            // headers and without an error code is still reported as a failure, never as error 0.
            if (secureFlags_ != 0) queue_.push_back({WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, secureFlags_});
            QueueErrorLocked(API_SEND_REQUEST, error_ != 0 ? error_ : ERROR_WINHTTP_INTERNAL_ERROR);
            sendStageDone_ = true;
            return;
        } else {
            return;
        }
    }
    if (errorDelivered_ || pending_ == Operation::None) return;
    // A closed handle's outstanding operation ends as cancelled, and nothing more is copied for it.
    DWORD failure = IsClosed() ? static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED) : (finished_ ? error_ : 0);
    size_t available = AvailableLocked();
    switch (pending_) {
        case Operation::Receive:
            // Headers already received win over a later transfer error, which then shows up in a
            // query or read.
            if (headersReady_ && !IsClosed()) {
                queue_.push_back({WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE});
                headersDelivered_ = true;
                pending_ = Operation::None;
            } else if (failure != 0 || finished_) {
                if (secureFlags_ != 0 && !IsClosed()) {
                    queue_.push_back({WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, secureFlags_});
                }
                QueueErrorLocked(API_RECEIVE_RESPONSE, failure != 0 ? failure : ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
            }
            break;
        case Operation::QueryData:
            if (IsClosed()) {
                QueueErrorLocked(API_QUERY_DATA_AVAILABLE, failure);
            } else if (available > 0 || (finished_ && failure == 0)) {
                queue_.push_back({WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE,
                                  static_cast<DWORD>(std::min<size_t>(available, 0xFFFFFFFFu))});
                pending_ = Operation::None;
            } else if (failure != 0) {
                QueueErrorLocked(API_QUERY_DATA_AVAILABLE, failure);
            }
            break;
        case Operation::Read:
            // Tested first so that nothing is written to a buffer its owner may have given up
            // after closing the handle.
            if (IsClosed()) {
                QueueErrorLocked(API_READ_DATA, failure);
            } else if (available > 0 || (finished_ && failure == 0) || readSize_ == 0) {
                // With 100 bytes buffered and a size of 64, successive reads return 64 and 36,
                // then 0 once the transfer has finished without error.
                size_t count = std::min<size_t>(available, readSize_);
                if (count > 0) std::memcpy(readBuffer_, body_.data() + bodyOffset_, count);
                bodyOffset_ += count;
                Queued item{WINHTTP_CALLBACK_STATUS_READ_COMPLETE};
                item.buffer = readBuffer_;
                item.length = static_cast<DWORD>(count);
                queue_.push_back(item);
                pending_ = Operation::None;
                readBuffer_ = nullptr;
            } else if (failure != 0) {
                QueueErrorLocked(API_READ_DATA, failure);
            }
            break;
        case Operation::None:
            break;
    }
}

// A true result has claimed delivering_, so the caller must go on to deliver or the queue stays
// stuck. When another thread owns delivery, only a transfer worker asleep in curl needs waking; a
// draining thread rechecks the queue itself.
bool Request::NeedDeliveryLocked() {
    if (queue_.empty()) return false;
    if (delivering_) {
        if (transferRunning_ && wakeTarget_ != nullptr) curl_multi_wakeup(wakeTarget_);
        return false;
    }
    delivering_ = true;
    return true;
}

// Entered with delivering_ already claimed; both paths end in DrainQueue, which gives it up.
void Request::DeliverFromCaller() {
    if (!InlineDeliveryAllowed()) {
        StartDelivery();
        return;
    }
    InlineDeliveryScope scope;
    DrainQueue();
}

void Request::StartDelivery() {
    // Keeps the object alive until the task has run. Release comes last in the task because it may
    // destroy the object.
    Retain();
    PostTask([this] {
        DrainQueue();
        Release();
    });
}

// Items are popped one at a time and copied, so a completion queued by a callback is picked up by
// the same loop. Ownership of the queue is kept on return.
void Request::DeliverQueued() {
    for (;;) {
        Queued item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return;
            item = queue_.front();
            queue_.pop_front();
        }
        switch (item.status) {
            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
                // The pointer is to the local item, so the callback may use it only until it
                // returns.
                Notify(item.status, &item.value, sizeof item.value);
                break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                Notify(item.status, &item.result, sizeof item.result);
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                Notify(item.status, item.buffer, item.length);
                break;
            default:
                Notify(item.status, nullptr, 0);
                break;
        }
    }
}

// An item can arrive after DeliverQueued saw an empty queue. The second look and the clearing of
// delivering_ share one lock, so that item is either delivered here or its sender finds the flag
// clear and starts a delivery.
void Request::DrainQueue() {
    for (;;) {
        DeliverQueued();
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) {
            delivering_ = false;
            return;
        }
    }
}

// delivering_ stays set until the drain ends, so order is kept while ownership passes from the
// worker to later callers.
void Request::TransferEnded() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        transferRunning_ = false;
        wakeTarget_ = nullptr;
    }
    DrainQueue();
}

}  // namespace standin::winhttp
