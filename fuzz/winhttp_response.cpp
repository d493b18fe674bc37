// Feeds malformed HTTP responses (status lines, header blocks, chunked bodies) from a socket double into
// the WinHTTP stand-in, and checks what the callers rely on: the request always ends (an error or
// DATA_AVAILABLE(0)), HANDLE_CLOSING always comes, raw headers are a CRLF block, and the body handed over
// is exactly what the reads reported.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/winhttp/settings.h"
#include "platform/winhttp/winhttp.h"

namespace {

// The socket double: every connection gets the current input as its whole response, then is closed.
class ResponseServer {
public:
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname then reads it
    // back for Port(). The thread is detached and uses `this` for ever, so the object must never
    // be destroyed; the fuzz entry keeps it in a Client that is never deleted.
    ResponseServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return port_; }
    // Must be called before the request is sent, since Serve copies the response as soon as it has
    // read a request.
    void SetResponse(std::string response) {
        std::lock_guard<std::mutex> lock(mutex_);
        response_ = std::move(response);
    }

private:
    // Handles one connection at a time, so each wait in the loop needs a bound or the next request
    // would never be accepted.
    void Serve() {
        for (;;) {
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            // 200000 microseconds: a client that stalls halfway through its request holds the loop
            // for 0.2 s at each read, then gets the response anyway.
            timeval timeout{0, 200000};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::string request;
            char buffer[4096];
            // Searching the whole text collected so far finds a blank line that was split between
            // two reads.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            std::string response;
            {
                // Copied under the lock so that a slow send does not hold up SetResponse.
                std::lock_guard<std::mutex> lock(mutex_);
                response = response_;
            }
            size_t sent = 0;
            while (sent < response.size()) {
                // The client may hang up early on a malformed response; without MSG_NOSIGNAL that
                // would raise SIGPIPE and end the fuzzer. A short send is continued from `sent`.
                ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            shutdown(client, SHUT_RDWR);
            close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string response_;
};

// Carries notifications from the WinHTTP callback to the fuzzing thread. Callback appends to
// events under the mutex and Next takes from the front, so the order is kept; closing is set
// together with its event and never cleared.
struct Log {
    std::mutex mutex;
    std::condition_variable added;
    std::deque<std::pair<DWORD, DWORD>> events;  // status, value (count or error)
    bool closing = false;

    static void Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
        auto* log = reinterpret_cast<Log*>(context);
        DWORD value = 0;
        // The info pointer is good only during the callback, so the number is copied out here. For
        // READ_COMPLETE the byte count is in length, and info is the read buffer.
        if (status == WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE && info != nullptr) std::memcpy(&value, info, sizeof value);
        if (status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) value = length;
        if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) value = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
        std::lock_guard<std::mutex> lock(log->mutex);
        if (log->closing) std::abort();  // nothing may follow HANDLE_CLOSING
        if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) log->closing = true;
        log->events.emplace_back(status, value);
        // Notified while the lock is held: the waiter cannot go on and destroy the Log, which is
        // on its stack, while this call still uses the condition variable.
        log->added.notify_all();
    }

    // The next step's notification; aborts when none comes, since a hang is the fault being looked for.
    std::pair<DWORD, DWORD> Next() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The predicate covers events queued before the wait and spurious wakeups. Ten seconds
            // is well above the request's 2000 ms receive timeout, so a silent peer shows up as
            // REQUEST_ERROR first.
            if (!added.wait_for(lock, std::chrono::seconds(10), [&] { return !events.empty(); })) std::abort();
            auto event = events.front();
            events.pop_front();
            DWORD s = event.first;
            // The callback is registered for all notifications; progress ones such as name
            // resolution or connecting are dropped here, and the ten seconds start again after
            // each.
            if (s == WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE || s == WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE ||
                s == WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE || s == WINHTTP_CALLBACK_STATUS_READ_COMPLETE ||
                s == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR || s == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
                return event;
            }
        }
    }
};

// Shared by all inputs. The server member comes first so that it is listening and its port is
// known when the constructor body calls WinHttpConnect.
struct Client {
    ResponseServer server;
    HINTERNET session = nullptr;
    HINTERNET connect = nullptr;
    Client() {
        standin::winhttp::SetSettingsForTesting(standin::winhttp::Settings{});
        session = WinHttpOpen(u"fuzz", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr, WINHTTP_FLAG_ASYNC);
        connect = WinHttpConnect(session, u"127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), 0);
        if (connect == nullptr) std::abort();
    }
};

// Asks twice, as WinHTTP callers do. The first call has no buffer and must fail with the size in
// bytes, terminator included; the second gives the size without it. For "HTTP/1.1 200 OK" and its
// blank line, 19 characters, that is 40 and then 38, so the second resize drops the terminator.
void CheckRawHeaders(HINTERNET request) {
    DWORD size = 0;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < 2 * sizeof(char16_t) || size % 2 != 0) {
        std::abort();
    }
    std::u16string text(size / 2, u'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, text.data(), &size, nullptr)) std::abort();
    text.resize(size / 2);
    if (text.size() < 4 || text.compare(text.size() - 4, 4, u"\r\n\r\n") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never deleted, because the server's detached thread runs until the process ends.
    static Client* client = new Client;
    client->server.SetResponse(std::string(reinterpret_cast<const char*>(data), size));
    HINTERNET request = WinHttpOpenRequest(client->connect, u"GET", u"/remote/info", nullptr, nullptr, nullptr, 0);
    Log log;
    WinHttpSetStatusCallback(request, &Log::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    DWORD timeout = 2000;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    // The last argument is the context that Callback turns back into a Log, so log has to stay
    // alive until HANDLE_CLOSING.
    if (!WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, reinterpret_cast<DWORD_PTR>(&log))) std::abort();
    auto event = log.Next();
    // ReceiveResponse may only follow SENDREQUEST_COMPLETE. An error event, or a call that fails
    // at once, skips straight to closing the handle.
    if (event.first == WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE && WinHttpReceiveResponse(request, nullptr)) {
        event = log.Next();
        if (event.first == WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE) {
            CheckRawHeaders(request);
            std::string body;
            // One query, one read, each waited for before the next. A count of 0 is the end of the
            // body; an error event also leaves the loop.
            while (WinHttpQueryDataAvailable(request, nullptr)) {
                event = log.Next();
                if (event.first != WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE || event.second == 0) break;
                std::string buffer(event.second, '\0');
                // The read is asynchronous and fills buffer later, so READ_COMPLETE must be
                // awaited before buffer goes out of scope.
                if (!WinHttpReadData(request, buffer.data(), event.second, nullptr)) std::abort();
                auto read = log.Next();
                if (read.first != WINHTTP_CALLBACK_STATUS_READ_COMPLETE || read.second > event.second) std::abort();
                body.append(buffer.data(), read.second);
            }
        }
    }
    WinHttpCloseHandle(request);
    std::unique_lock<std::mutex> lock(log.mutex);
    // Waiting for HANDLE_CLOSING keeps log alive for the last callback; returning earlier would
    // leave the callback a dangling context.
    if (!log.added.wait_for(lock, std::chrono::seconds(10), [&] { return log.closing; })) std::abort();
    return 0;
}
