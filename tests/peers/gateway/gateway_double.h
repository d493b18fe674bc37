// The VPN gateway's double: a real HTTPS server on 127.0.0.1 (cpp-httplib over OpenSSL) that tests script
// per path or with a list of canned replies, and that records every request it receives, in order.
//
// A reply can set cookies and other headers, redirect, wait before answering, send its body in chunks
// with pauses between them, close the connection in the middle of the body, or be raw bytes of the test's
// own making (a header block cut short, contradicting headers). The server can ask for a
// client certificate (and accept a connection without one) or require one. Plain HTTP is available for
// tests that are about HTTP alone.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peers {

struct GatewayReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in order; repeated names allowed
    std::string body;
    // When not empty, the body goes chunked: each piece after waiting its milliseconds.
    std::vector<std::pair<int, std::string>> chunks;
    int delayMs = 0;              // wait before the reply
    bool closeMidBody = false;    // announce the whole body, send half of it, close the connection
    // When not empty (HTTPS only), these bytes go on the connection as they are, in place of a reply
    // made by the server, and the connection is closed after them: for replies no sound server sends.
    std::string raw;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int remotePort = 0;
    bool clientCertificate = false;
    std::string clientSubject;

    // The first value of a header (names compared without case), or "" when absent.
    std::string Header(const std::string& name) const;
    size_t HeaderCount(const std::string& name) const;
};

enum class ClientCertMode { None, Request, Require };

struct GatewayConfig {
    std::string certFile;      // PEM chain of the server; empty: plain HTTP
    std::string keyFile;
    std::string clientCaFile;  // CA of acceptable client certificates
    ClientCertMode clientCert = ClientCertMode::None;
};

class GatewayDouble {
public:
    using Handler = std::function<GatewayReply(const RecordedRequest&)>;

    explicit GatewayDouble(GatewayConfig config);
    ~GatewayDouble();
    GatewayDouble(const GatewayDouble&) = delete;
    GatewayDouble& operator=(const GatewayDouble&) = delete;

    // Binds a free port on 127.0.0.1 and serves on a thread of its own.
    bool Start();
    void Stop();
    int Port() const { return port_; }

    // A handler for an exact path (no query); it wins over the canned list.
    void On(const std::string& path, Handler handler);
    void Reply(const std::string& path, GatewayReply reply);
    // Canned replies, one per request to a path without a handler, in order; afterwards 404.
    void Enqueue(GatewayReply reply);

    std::vector<RecordedRequest> Requests() const;
    size_t RequestCount() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // TLS handshakes the server completed (new connections; a reused connection adds none).
    size_t Handshakes() const;

private:
    struct Server;
    GatewayReply Answer(const RecordedRequest& request);
    // A reply's pauses end early when the double stops, so a test never waits out a long delay.
    bool PauseUnlessStopped(int milliseconds);

    GatewayConfig config_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
    std::map<std::string, Handler> handlers_;
    std::vector<GatewayReply> canned_;
    size_t nextCanned_ = 0;
    std::vector<RecordedRequest> requests_;
};

}  // namespace peers
