/*
 * Runs one asynchronous WinHTTP request as a straight-line sequence by turning status callbacks
 * into a queue that the calling thread waits on. The callback side copies each notification into a
 * mutex-guarded log reached through the request's context value, and the requesting thread takes
 * entries from it one step at a time. RunRequest applies the options, sends, receives, reads the
 * body and closes, starting a new operation only after the previous one has reported. The log must
 * outlive the request's last notification, which decides how it is allocated and released.
 */
#include "tests/winhttp/winhttp_client.h"

#include <chrono>
#include <cstring>

#include "platform/win32/unicode.h"

namespace wintest {

void RequestLog::Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* log = reinterpret_cast<RequestLog*>(context);
    // The context stays zero until WinHttpSendRequest supplies it, so notifications raised while
    // the request is still being configured are dropped here.
    if (log == nullptr) return;
    Event event;
    event.status = status;
    event.thread = std::this_thread::get_id();
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
            // The payload is copied out now because info need only be valid during the callback,
            // while the event is read later on another thread.
            if (info != nullptr && length >= sizeof(DWORD)) std::memcpy(&event.value, info, sizeof(DWORD));
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            // For a completed read, info points at the data buffer and length itself carries the
            // byte count.
            event.value = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            if (info != nullptr) {
                auto* result = static_cast<WINHTTP_ASYNC_RESULT*>(info);
                event.api = static_cast<DWORD>(result->dwResult);
                event.error = result->dwError;
            }
            break;
        default:
            break;
    }
    log->Add(event);
}

void RequestLog::Add(Event event) {
    // Notified under the lock: a test that sees HANDLE_CLOSING may destroy the log at once, so the
    // callback thread must be done with it when the waiter can run.
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    added_.notify_all();
}

// Taking an event only advances taken_ and nothing is erased, so All and WaitForClosing still see
// the full history. A timeout returns a default Event and leaves the position unchanged.
Event RequestLog::Next(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!added_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return events_.size() > taken_; })) return {};
    return events_[taken_++];
}

bool RequestLog::WaitForClosing(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Scans from the start, not from taken_, so a closing notification that Next has already
        // handed out still counts.
        for (const Event& event : events_) {
            if (event.status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) return true;
        }
        return false;
    });
}

std::vector<Event> RequestLog::All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

HINTERNET OpenSession(const char16_t* agent) {
    // The async flag is what makes the later calls return at once and report through the callback.
    // The caller owns the returned handle.
    return WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                       WINHTTP_FLAG_ASYNC);
}

namespace {

// Skips the progress notifications a caller only traces.
Event NextStep(RequestLog& log, int timeoutMs) {
    for (;;) {
        Event event = log.Next(timeoutMs);
        switch (event.status) {
            case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            case 0:
                return event;
            default:
                continue;
        }
    }
}

void QueryServerCertificate(HINTERNET request, RequestOutcome& outcome) {
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) || certificate == nullptr) {
        return;
    }
    BYTE hash[20];
    DWORD hashSize = sizeof hash;
    if (CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &hashSize)) {
        static constexpr char kHex[] = "0123456789abcdef";
        // This can run twice for one request, after a secure failure and again after the send, so
        // the later hash replaces the earlier one instead of being appended to it.
        outcome.serverCertSha1.clear();
        for (DWORD i = 0; i < hashSize; ++i) {
            // High nibble first: byte 0xA3 gives "a3", and 20 bytes give 40 characters.
            outcome.serverCertSha1 += kHex[hash[i] >> 4];
            outcome.serverCertSha1 += kHex[hash[i] & 0xF];
        }
    }
    // The query hands over a certificate reference that the caller must free, whether or not the
    // hash was obtained.
    CertFreeCertificateContext(certificate);
}

}  // namespace

RequestOutcome RunRequest(HINTERNET connect, const RequestOptions& options) {
    RequestOutcome outcome;
    HINTERNET request = WinHttpOpenRequest(connect, options.verb.c_str(), options.path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           options.secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) return outcome;
    outcome.opened = true;
    if (options.setSecurityFlags) {
        DWORD flags = options.securityFlags;
        WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    if (options.revocation) {
        DWORD feature = WINHTTP_ENABLE_SSL_REVOCATION;
        WinHttpSetOption(request, WINHTTP_OPTION_ENABLE_FEATURE, &feature, sizeof feature);
    }
    if (options.setClientCert) {
        // A null certificate with length 0 is how WinHTTP is told explicitly that there is no
        // client certificate, which differs from leaving the option unset.
        WinHttpSetOption(request, WINHTTP_OPTION_CLIENT_CERT_CONTEXT, const_cast<CERT_CONTEXT*>(options.clientCert),
                         options.clientCert != nullptr ? sizeof(CERT_CONTEXT) : 0);
    }
    if (options.receiveTimeoutMs > 0) {
        DWORD timeout = options.receiveTimeoutMs;
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    }
    if (options.certificateCheck) standin::winhttp::SetCertificateCheck(request, options.certificateCheck);
    // Heap-allocated so that it can be left alive past this function if the closing notification
    // does not arrive in time.
    auto log = std::make_unique<RequestLog>();
    WinHttpSetStatusCallback(request, &RequestLog::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    for (const std::u16string& header : options.headers) {
        WinHttpAddRequestHeaders(request, header.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD);
    }
    if (options.beforeSend) options.beforeSend(request);
    void* body = options.body.empty() ? nullptr : const_cast<char*>(options.body.data());
    DWORD bodyLength = static_cast<DWORD>(options.body.size());
    bool started = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodyLength, bodyLength,
                                      reinterpret_cast<DWORD_PTR>(log.get()));
    if (!started) outcome.error = GetLastError();
    auto fail = [&](const Event& event) {
        outcome.error = event.error;
        outcome.errorApi = event.api;
    };
    if (started) {
        Event event = NextStep(*log, options.waitMs);
        // A secure failure is not the final event: its flags are saved, then the next step is
        // taken to learn how the send ended.
        if (event.status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) {
            outcome.secureFlags = event.value;
            QueryServerCertificate(request, outcome);
            event = NextStep(*log, options.waitMs);
        }
        if (event.status == WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE) {
            outcome.sent = true;
            QueryServerCertificate(request, outcome);
            if (options.afterSent) options.afterSent(request);
            DWORD size = sizeof outcome.connectionInfo;
            outcome.haveConnectionInfo =
                WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &outcome.connectionInfo, &size);
            if (WinHttpReceiveResponse(request, nullptr)) event = NextStep(*log, options.waitMs);
        } else {
            fail(event);
        }
        if (event.status == WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE) {
            outcome.received = true;
            DWORD size = 0;
            // The first call passes no buffer, so it fails and reports the needed size in bytes,
            // terminator included. On success the second call sets size without the terminator.
            // For 19 characters that means 40, then 38, and the text is resized to 19.
            if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, WINHTTP_NO_OUTPUT_BUFFER, &size,
                                     WINHTTP_NO_HEADER_INDEX)) {
                outcome.headerProbeError = GetLastError();
                outcome.headerProbeSize = size;
                std::u16string text(size / sizeof(char16_t) + 1, u'\0');
                if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, text.data(), &size,
                                        WINHTTP_NO_HEADER_INDEX)) {
                    text.resize(size / sizeof(char16_t));
                    outcome.rawHeaders = text;
                }
            }
            for (;;) {
                if (!WinHttpQueryDataAvailable(request, nullptr)) break;
                event = NextStep(*log, options.waitMs);
                if (event.status != WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE) {
                    fail(event);
                    break;
                }
                // Zero available bytes marks the end of the body, and only this exit sets
                // complete.
                if (event.value == 0) {
                    outcome.complete = true;
                    break;
                }
                std::string buffer(event.value, '\0');
                if (!WinHttpReadData(request, buffer.data(), event.value, nullptr)) break;
                event = NextStep(*log, options.waitMs);
                if (event.status != WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
                    fail(event);
                    break;
                }
                // A read may deliver less than was asked for. With 8192 available and 5000 read,
                // 5000 bytes are appended and the loop asks again.
                outcome.body.append(buffer.data(), event.value);
            }
        } else if (outcome.sent) {
            // Reached only after a successful send; a failed send was already recorded above.
            fail(event);
        }
    }
    WinHttpCloseHandle(request);
    // A request that never started carries no context: there is nobody to tell.
    if (started) outcome.closed = log->WaitForClosing(options.waitMs);
    // Copied after the wait so that the closing notification is included when it came.
    outcome.events = log->All();
    if (!outcome.closed && started) log.release();  // still referenced by the stand-in
    return outcome;
}

int StatusOf(const std::u16string& rawHeaders) {
    std::string text = standin::Utf16ToUtf8(rawHeaders);
    size_t space = text.find(' ');
    // In "HTTP/1.1 200 OK" the space is at index 8, so atoi starts at 9 and stops after 200. Text
    // without a space, including empty text, gives 0.
    return space == std::string::npos ? 0 : std::atoi(text.c_str() + space + 1);
}

}  // namespace wintest
