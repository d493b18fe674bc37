/*
 * Runs a scripted HTTP or HTTPS server on a thread of its own and keeps a log of what clients
 * sent. Each request passes through one shared handler, which copies it into a RecordedRequest,
 * picks a reply through Answer, logs the request, and then sends the reply plain, chunked, cut
 * short or as raw bytes. Scripts, log and stop flag share one mutex, and two condition variables
 * wake waiting tests and pausing replies. Stop first wakes the pauses, then stops the server and
 * joins its thread.
 */
#include "tests/peers/gateway/gateway_double.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <strings.h>

namespace peers {
namespace {

// Returning 1 tells OpenSSL to carry on even when its check of the client's certificate failed, so
// such a client still reaches the handler.
int AcceptAnyClientCertificate(int, X509_STORE_CTX*) { return 1; }

// The bytes, a clean TLS close, and the socket shut, so the server's own reply that follows goes nowhere.
void SendRawAndClose(SSL* ssl, const std::string& bytes) {
    if (ssl == nullptr) {  // plain HTTP: the server's socket is out of reach
        std::fprintf(stderr, "gateway double: a raw reply needs HTTPS\n");
        return;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // SSL_write may take only part of the data, so each round continues from the count already
        // sent; an error or a closed connection ends the loop with the rest unsent.
        int written = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (written <= 0) break;
        sent += static_cast<size_t>(written);
    }
    // The TLS close goes out before the socket is shut, so the client sees a proper end of data
    // after the raw bytes.
    SSL_shutdown(ssl);
    shutdown(SSL_get_fd(ssl), SHUT_RDWR);
}

}  // namespace

struct GatewayDouble::Server {
    std::unique_ptr<httplib::Server> http;
    // Atomic because connection threads count up while a test may be reading.
    std::atomic<size_t> handshakes{0};
};

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return {};
}

// Tells an absent header from one sent with an empty value, which Header reports alike as "", and
// reveals repeated headers.
size_t RecordedRequest::HeaderCount(const std::string& name) const {
    size_t count = 0;
    for (const auto& [key, value] : headers) count += strcasecmp(key.c_str(), name.c_str()) == 0 ? 1 : 0;
    return count;
}

GatewayDouble::GatewayDouble(GatewayConfig config) : config_(std::move(config)), server_(new Server) {}

// The handler and its pauses use this object, so the server thread must be finished before the
// members go away.
GatewayDouble::~GatewayDouble() { Stop(); }

namespace {

void CountHandshake(const SSL* ssl, int where, int) {
    // OpenSSL reports many handshake events through this callback; only completion is counted, so
    // a failed handshake adds nothing.
    if ((where & SSL_CB_HANDSHAKE_DONE) == 0) return;
    auto* counter = static_cast<std::atomic<size_t>*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (counter != nullptr) counter->fetch_add(1);
}

}  // namespace

bool GatewayDouble::Start() {
    if (config_.certFile.empty()) {
        server_->http = std::make_unique<httplib::Server>();
    } else {
        const GatewayConfig config = config_;
        // The counter lives in the heap-allocated Server, so its address stays valid for the
        // callback that finds it through the context's app data.
        std::atomic<size_t>* counter = &server_->handshakes;
        // A false return from this setup leaves the server invalid, which makes Start return false
        // below, for instance when the certificate or key cannot be loaded.
        auto tls = std::make_unique<httplib::SSLServer>([config, counter](SSL_CTX& context) {
            SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
            if (SSL_CTX_use_certificate_chain_file(&context, config.certFile.c_str()) != 1) return false;
            if (SSL_CTX_use_PrivateKey_file(&context, config.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) return false;
            SSL_CTX_set_app_data(&context, counter);
            SSL_CTX_set_info_callback(&context, CountHandshake);
            if (config.clientCert != ClientCertMode::None) {
                if (SSL_CTX_load_verify_locations(&context, config.clientCaFile.c_str(), nullptr) != 1) return false;
                // The same CA file serves twice: above for checking certificates, here for the
                // list of CA names sent to the client, which can use it to choose a certificate.
                SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(config.clientCaFile.c_str()));
                if (config.clientCert == ClientCertMode::Require) {
                    // With no callback OpenSSL's own verdict stands, so a missing or unverifiable
                    // certificate fails the handshake. The other branch omits the fail flag,
                    // letting a client without a certificate in.
                    SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
                } else {
                    SSL_CTX_set_verify(&context, SSL_VERIFY_PEER, AcceptAnyClientCertificate);
                }
            }
            return true;
        });
        if (!tls->is_valid()) return false;
        server_->http = std::move(tls);
    }
    httplib::Server& http = *server_->http;
    http.set_tcp_nodelay(true);
    // Generous limits keep the server from closing a connection that a client means to reuse,
    // which would add handshakes to the count.
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(30);
    http.set_payload_max_length(64 * 1024 * 1024);

    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.target = request.target;
        recorded.path = request.path;
        recorded.body = request.body;
        recorded.remotePort = request.remote_port;
        for (const auto& [name, value] : request.headers) {
            // These four entries are put in by cpp-httplib itself, not sent by the client, so they
            // are kept out of the log.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
            recorded.headers.emplace_back(name, value);
        }
        if (request.ssl != nullptr) {
            // The get1 call hands over a reference of its own, hence the X509_free below.
            if (X509* peer = SSL_get1_peer_certificate(request.ssl)) {
                recorded.clientCertificate = true;
                char subject[512];
                X509_NAME_oneline(X509_get_subject_name(peer), subject, sizeof subject);
                recorded.clientSubject = subject;
                X509_free(peer);
            }
        }
        // Must run outside the lock, since Answer takes mutex_ itself. The request is logged only
        // afterwards, so a scripted handler that reads Requests does not find its own request
        // there. Logging still precedes the pause, so WaitForRequests can see a request whose
        // reply is being held back.
        GatewayReply reply = Answer(recorded);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(recorded);
        }
        recorded_.notify_all();

        if (reply.delayMs > 0 && !PauseUnlessStopped(reply.delayMs)) return;
        if (!reply.raw.empty()) {
            // The handler runs on the connection's own thread, which owns the SSL object.
            SendRawAndClose(const_cast<SSL*>(request.ssl), reply.raw);
            response.status = 500;  // not sent: the connection is gone
            return;
        }
        response.status = reply.status;
        std::string contentType = "text/html";
        for (const auto& [name, value] : reply.headers) {
            // The content type is passed to the body setters below, so copying it into the headers
            // too could send it twice. If it is repeated, the last one counts.
            if (strcasecmp(name.c_str(), "Content-Type") == 0) {
                contentType = value;
            } else {
                response.headers.emplace(name, value);
            }
        }
        if (!reply.chunks.empty()) {
            // The provider runs after this handler has returned and its reply is gone, so it
            // shares ownership of a copy.
            auto chunks = std::make_shared<std::vector<std::pair<int, std::string>>>(reply.chunks);
            response.set_chunked_content_provider(contentType, [this, chunks](size_t, httplib::DataSink& sink) {
                for (const auto& [delay, data] : *chunks) {
                    if (delay > 0 && !PauseUnlessStopped(delay)) return false;
                    if (!sink.write(data.data(), data.size())) return false;
                }
                sink.done();
                return true;
            });
        } else if (reply.closeMidBody) {
            auto body = std::make_shared<std::string>(reply.body);
            // The full size is announced, and returning false after half aborts the transfer: an
            // 11-byte body promises 11 bytes and delivers 5.
            response.set_content_provider(body->size(), contentType,
                                          [body](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0) sink.write(body->data(), body->size() / 2);
                                              return false;
                                          });
        } else {
            response.set_content(reply.body, contentType.c_str());
        }
    };
    // One pattern matches every path; choosing by path is left to Answer, so scripts can be added
    // after the server has started.
    for (const char* pattern : {R"(.*)"}) {
        http.Get(pattern, serve);
        http.Post(pattern, serve);
        http.Put(pattern, serve);
        http.Delete(pattern, serve);
        http.Patch(pattern, serve);
        http.Options(pattern, serve);
    }
    // Binding happens before the thread starts, so Port is already valid when Start returns.
    port_ = http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([&http] { http.listen_after_bind(); });
    // Bound already, so connections queue until the thread accepts them; Stop needs a running server.
    for (int i = 0; i < 2000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool GatewayDouble::PauseUnlessStopped(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wake-ups and catches a stop that came before the wait.
    // The result is true only if the whole pause passed without one.
    return !stopWake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopping_; });
}

void GatewayDouble::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so a pause about to sleep cannot miss it, and before the server is
        // stopped, since otherwise the join could wait for a long delay to run out.
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (server_ && server_->http) server_->http->stop();
    if (thread_.joinable()) thread_.join();
}

void GatewayDouble::On(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[path] = std::move(handler);
}

void GatewayDouble::Reply(const std::string& path, GatewayReply reply) {
    On(path, [reply](const RecordedRequest&) { return reply; });
}

void GatewayDouble::Enqueue(GatewayReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    canned_.push_back(std::move(reply));
}

GatewayReply GatewayDouble::Answer(const RecordedRequest& request) {
    // The handler is copied under the lock and called after its release, so it may itself call On,
    // Enqueue or Requests without deadlock, and a slow one does not block other requests.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = handlers_.find(request.path);
        if (found != handlers_.end()) {
            handler = found->second;
        } else if (nextCanned_ < canned_.size()) {
            // Advancing the index under the lock gives simultaneous requests different replies.
            return canned_[nextCanned_++];
        } else {
            GatewayReply missing;
            missing.status = 404;
            missing.body = "not found";
            return missing;
        }
    }
    return handler(request);
}

std::vector<RecordedRequest> GatewayDouble::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t GatewayDouble::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

bool GatewayDouble::WaitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts all requests since the double was created, not new ones, so it returns at once if
    // enough are already logged; false means the time ran out.
    return recorded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

size_t GatewayDouble::Handshakes() const { return server_->handshakes.load(); }

}  // namespace peers

