// Drives one request through the WinHTTP stand-in the way its callers do: every step started, then
// waited for through the status callback, with every notification recorded in order.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winhttp/certificate_check.h"
#include "platform/winhttp/winhttp.h"

namespace wintest {

struct Event {
    DWORD status = 0;
    DWORD value = 0;  // DATA_AVAILABLE / READ_COMPLETE count, SECURE_FAILURE flags
    DWORD api = 0;    // REQUEST_ERROR
    DWORD error = 0;  // REQUEST_ERROR
    std::thread::id thread;
};

// One request's notifications; the request's context points at it until HANDLE_CLOSING.
class RequestLog {
public:
    static void Callback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

    // The next notification not yet taken; status 0 when none came in time.
    Event Next(int timeoutMs);
    bool WaitForClosing(int timeoutMs);
    std::vector<Event> All() const;

private:
    void Add(Event event);

    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::vector<Event> events_;
    size_t taken_ = 0;
};

struct RequestOptions {
    std::u16string verb = u"GET";
    std::u16string path = u"/";
    std::string body;
    std::vector<std::u16string> headers;
    bool secure = true;
    bool setSecurityFlags = false;
    DWORD securityFlags = 0;
    bool revocation = false;
    bool setClientCert = false;
    PCCERT_CONTEXT clientCert = nullptr;
    DWORD receiveTimeoutMs = 0;
    standin::winhttp::CertificateCheck certificateCheck;
    // Called on the opened request right before it is sent, after the options above were applied.
    std::function<void(HINTERNET)> beforeSend;
    // Called on the request once its send completed, before the response is received.
    std::function<void(HINTERNET)> afterSent;
    int waitMs = 10000;  // longest wait for one notification
};

struct RequestOutcome {
    bool opened = false;
    bool sent = false;      // SENDREQUEST_COMPLETE came
    bool received = false;  // HEADERS_AVAILABLE came
    bool complete = false;  // DATA_AVAILABLE(0) came
    DWORD secureFlags = 0;
    DWORD error = 0;        // the REQUEST_ERROR's code
    DWORD errorApi = 0;
    std::string body;
    std::u16string rawHeaders;
    DWORD headerProbeError = 0;
    DWORD headerProbeSize = 0;
    bool haveConnectionInfo = false;
    WINHTTP_CONNECTION_INFO connectionInfo{};
    std::string serverCertSha1;  // hex, from the server certificate option after send-complete or a secure failure
    bool closed = false;         // HANDLE_CLOSING came
    std::vector<Event> events;
};

// An asynchronous session with automatic proxy, as the callers open it.
HINTERNET OpenSession(const char16_t* agent = u"tessolink-tests");

// The whole exchange on a new request of `connect`, then the close and its HANDLE_CLOSING.
RequestOutcome RunRequest(HINTERNET connect, const RequestOptions& options);

// "HTTP/1.1 200 OK\r\n..." -> 200.
int StatusOf(const std::u16string& rawHeaders);

}  // namespace wintest
