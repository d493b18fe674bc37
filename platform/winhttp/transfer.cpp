/*
 * Carries one request from its set-up to its final result on a single easy handle. Create prepares
 * the handle, and Run borrows a multi handle from the connect object and drives one hop after
 * another until a response is final or an error stops it. During a hop the libcurl callbacks keep
 * the shared state: the header block, the redirect target, the byte counters and the time of last
 * activity. Between hops FollowRedirect resets that state. Run gives up the request reference as
 * its last act, so it can be called only once.
 */
#include "platform/winhttp/transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/winhttp/request_text.h"

namespace standin::winhttp {
namespace {

constexpr int kMaxRedirects = 10;
constexpr int kLongestWaitMs = 1000;

// Both 0 and 0xFFFFFFFF mean no limit, so neither may reach the time arithmetic below as a real
// duration.
bool IsInfinite(DWORD timeout) { return timeout == 0 || timeout == 0xFFFFFFFFu; }

// With a null or unparsable address the result stays zeroed, so its family names neither IPv4 nor
// IPv6.
void ToSockaddr(const char* ip, int port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (ip == nullptr) return;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET, ip, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
    } else if (inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
    }
}

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl takes a lowest and a highest version, which the caller combines with a bitwise or. For
// TLS1_2 | TLS1_3 the forward walk stops at 1.2 and the backward walk at 1.3. When no known flag
// is set, the lowest is 1.2 and the highest is libcurl's default.
long CurlSslVersion(DWORD protocols, bool maximum) {
    struct Step {
        DWORD flag;
        long version;
        long max;
    };
    static constexpr Step kSteps[] = {
        {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1, CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0},
        {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1, CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1},
        {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2, CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2},
        {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3, CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3},
    };
    if (maximum) {
        for (auto step = std::rbegin(kSteps); step != std::rend(kSteps); ++step) {
            if (protocols & step->flag) return step->max;
        }
        return CURL_SSLVERSION_MAX_DEFAULT;
    }
    for (const Step& step : kSteps) {
        if (protocols & step.flag) return step.version;
    }
    return CURL_SSLVERSION_TLSv1_2;
}

}  // namespace

// On failure the destructor frees whatever Configure had built. No reference on the request is
// taken or dropped here; Run releases the one it was started with.
std::unique_ptr<Transfer> Transfer::Create(Request* request, RequestSetup setup, DWORD* error) {
    std::unique_ptr<Transfer> transfer(new Transfer(request, std::move(setup)));
    if (!transfer->Configure(error)) return nullptr;
    return transfer;
}

Transfer::Transfer(Request* request, RequestSetup setup) : request_(request), setup_(std::move(setup)) {}

Transfer::~Transfer() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

// The error starts as an internal one so that the plain false returns carry a code; the URL check
// and TlsSetup::Configure put in their own, and only the end sets 0.
bool Transfer::Configure(DWORD* error) {
    *error = ERROR_WINHTTP_INTERNAL_ERROR;
    easy_ = curl_easy_init();
    if (easy_ == nullptr) return false;
    Connect* connect = request_->GetConnect();
    Session* session = connect->GetSession();
    url_ = setup_.url;

    bool ok = curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str()) == CURLE_OK;
    if (!ok) {
        *error = ERROR_WINHTTP_INVALID_URL;
        return false;
    }
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which would disturb the other threads of the
    // process.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Run follows redirects itself, so that each hop can be checked for a drop from HTTPS and
    // TlsSetup learns the new host.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    // The body reaches OnBody as it came off the wire, still compressed if the server compressed
    // it.
    curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy_, CURLOPT_SHARE, session->Share());
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
    if (!session->Agent().empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, session->Agent().c_str());

    // Always explicit, so that proxy environment variables never apply.
    curl_easy_setopt(easy_, CURLOPT_PROXY, session->Proxy().c_str());
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "");
    // A proxy's answer to CONNECT would otherwise pass through HeaderCallback, and its 200 would
    // be taken for the final response, hiding the server's real headers.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    if (!IsInfinite(setup_.timeouts.connect)) {
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(setup_.timeouts.connect));
    }

    // The verb and the body, as WinHTTP sends them: Content-Length for any body, never chunked.
    if (setup_.verb == "GET" && setup_.body.empty()) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (setup_.verb == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else {
        // libcurl keeps this pointer and does not copy the bytes, so setup_.body must not change
        // while the handle may still send it. A PUT with 5 bytes goes out with Content-Length 5
        // and the verb replaced below; a DELETE with no body gets Content-Length 0.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, setup_.body.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup_.body.size()));
        if (setup_.verb != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, setup_.verb.c_str());
    }

    // libcurl's own additions that WinHTTP never sends are switched off; the caller's headers go as given.
    bool callerContentType = std::any_of(setup_.headers.begin(), setup_.headers.end(), [](const std::string& line) {
        return SameHeaderName(HeaderName(line), "Content-Type");
    });
    for (const std::string& line : setup_.headers) headerList_ = curl_slist_append(headerList_, line.c_str());
    // A name with nothing after the colon tells libcurl to leave out its own header of that name.
    // Content-Type needs this as well, because POSTFIELDS makes libcurl add a form type.
    headerList_ = curl_slist_append(headerList_, "Accept:");
    headerList_ = curl_slist_append(headerList_, "Expect:");
    if (!callerContentType) headerList_ = curl_slist_append(headerList_, "Content-Type:");
    if (headerList_ == nullptr) return false;
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);

    // Also for a plain request: a redirect may lead it to HTTPS, which is verified the same way.
    DWORD protocols = session->SecureProtocols();
    curl_easy_setopt(easy_, CURLOPT_SSLVERSION, CurlSslVersion(protocols, false) | CurlSslVersion(protocols, true));
    // Must come after the headers and before Run: the handle keeps a raw pointer to this object,
    // which therefore has to live as long as easy_.
    tls_ = std::make_unique<TlsSetup>(session->GetSettings(), setup_, connect->Host());
    if (!tls_->Configure(easy_, error)) return false;

    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::HeaderCallback);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::WriteCallback);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::PrereqCallback);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::ProgressCallback);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    // Progress calls are off by default; without this line uploaded_ would stay 0 and
    // ProgressCallback could not stop a cancelled transfer.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    *error = 0;
    return true;
}

// Each round of the loop is one hop. The same multi handle serves all hops, so a redirect within
// the same server can reuse the open connection.
void Transfer::Run() {
    Connect* connect = request_->GetConnect();
    const std::string poolKey = setup_.profile.Key();
    CURLM* multi = connect->AcquireMulti(poolKey);
    DWORD error = 0;
    DWORD secureFlags = 0;
    if (multi == nullptr) {
        error = ERROR_WINHTTP_INTERNAL_ERROR;
    } else {
        request_->SetWakeTarget(multi);
        for (;;) {
            if (curl_multi_add_handle(multi, easy_) != CURLM_OK) {
                error = ERROR_WINHTTP_INTERNAL_ERROR;
                break;
            }
            CURLcode result = CURLE_OK;
            DWORD abortError = 0;
            bool done = DriveOnce(multi, result, abortError);
            // Removing an unfinished transfer closes its connection, so nothing half-read is reused.
            curl_multi_remove_handle(multi, easy_);
            if (!done) {
                error = abortError;
                break;
            }
            error = MapResult(result, secureFlags);
            // A hop over the redirect limit has hopIsRedirect_ set as well, but MapResult has
            // already turned it into an error.
            if (error != 0 || !hopIsRedirect_) break;
            // The easy handle is out of the multi handle by now, so its options may be changed
            // before the next round adds it again.
            if (!FollowRedirect()) {
                error = ERROR_WINHTTP_REDIRECT_FAILED;
                break;
            }
        }
        // Cleared before the handle goes back: from then on another transfer may own it, or
        // ReturnMulti may have closed it.
        request_->SetWakeTarget(nullptr);
        connect->ReturnMulti(poolKey, multi);
    }
    // The easy handle uses the session's share: it goes before the request (and so the session) can.
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    request_->OnFinished(error, secureFlags);
    request_->TransferEnded();
    // Has to stay last, since the request may be gone after it; nothing below may touch request_.
    request_->Release();
}

// True means that libcurl finished the hop and result holds its code; false means that the hop was
// given up and abortError says why. Completion is looked at first, so a transfer that finishes in
// the same round as a cancel or a timeout keeps its own result.
bool Transfer::DriveOnce(CURLM* multi, CURLcode& result, DWORD& abortError) {
    for (;;) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        // Runs after curl_multi_perform has returned, so outside libcurl's callbacks, and before
        // the completion check, so the last round delivers too.
        request_->DeliverQueued();
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                result = message->data.result;
                return true;
            }
        }
        if (code != CURLM_OK) {
            abortError = ERROR_WINHTTP_INTERNAL_ERROR;
            return false;
        }
        if (request_->CancelRequested()) {
            abortError = ERROR_WINHTTP_OPERATION_CANCELLED;
            return false;
        }
        if (InactivityExpired()) {
            abortError = ERROR_WINHTTP_TIMEOUT;
            return false;
        }
        curl_multi_poll(multi, nullptr, 0, WaitMilliseconds(multi), nullptr);
    }
}

// Sleeps no longer than libcurl's next timer, one second, or the inactivity limit, whichever comes
// first. With a receive limit of 30000 ms and 29800 ms of silence, 200 ms are left and the wait is
// 201.
int Transfer::WaitMilliseconds(CURLM* multi) const {
    long curlWait = -1;
    curl_multi_timeout(multi, &curlWait);
    // A negative value means that libcurl has no timer running, not that it wants to be called at
    // once.
    long wait = curlWait < 0 ? kLongestWaitMs : std::min<long>(curlWait, kLongestWaitMs);
    if (going_) {
        bool sending = uploaded_ < static_cast<curl_off_t>(setup_.body.size());
        DWORD limit = sending ? setup_.timeouts.send : setup_.timeouts.receive;
        if (!IsInfinite(limit)) {
            auto due = lastActivity_ + std::chrono::milliseconds(limit);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            // The cast drops fractions of a millisecond; the added 1 keeps the loop from spinning
            // with zero waits just before the limit. A limit already passed clamps to 0.
            wait = std::clamp<long>(static_cast<long>(left.count()) + 1, 0, wait);
        }
    }
    return static_cast<int>(wait);
}

// Measures silence, not total time: any progress restarts the clock. Before PrereqCallback sets
// going_, only libcurl's connect timeout applies. With a body of 1000 bytes the send limit counts
// while 400 are out, and the receive limit once all 1000 are.
bool Transfer::InactivityExpired() const {
    if (!going_) return false;
    bool sending = uploaded_ < static_cast<curl_off_t>(setup_.body.size());
    DWORD limit = sending ? setup_.timeouts.send : setup_.timeouts.receive;
    if (IsInfinite(limit)) return false;
    return std::chrono::steady_clock::now() - lastActivity_ >= std::chrono::milliseconds(limit);
}

bool Transfer::FollowRedirect() {
    ++redirects_;
    // Copied before the reset below clears redirectTarget_.
    url_ = redirectTarget_;
    if (curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str()) != CURLE_OK) return false;
    tls_->SetHost(redirectHost_);
    // A 303 turns every verb but HEAD into GET; 301 and 302 do so only for POST; 307 and 308
    // repeat the verb and the body.
    bool toGet = status_ == 303 ? setup_.verb != "HEAD" : (status_ == 301 || status_ == 302) && setup_.verb == "POST";
    if (toGet && !getAfterRedirect_) {
        getAfterRedirect_ = true;
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        // Without this a PUT answered by 303 would still send "PUT", since the custom verb
        // overrides the one implied by HTTPGET.
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, nullptr);
        // Safe for libcurl's pointer only because the handle has just been switched to GET. The
        // empty body also makes the receive limit apply from the start of the next hop.
        setup_.body.clear();
    }
    block_.clear();
    status_ = 0;
    location_.clear();
    hopIsRedirect_ = false;
    finalHeadersSeen_ = false;
    contentLength_.clear();
    redirectTarget_.clear();
    // For a 307 or 308 the body goes out again, so the count restarts and the send limit applies
    // once more.
    uploaded_ = 0;
    downloaded_ = 0;
    return true;
}

DWORD Transfer::MapResult(CURLcode code, DWORD& secureFlags) const {
    secureFlags = 0;
    // Comes first because HeaderCallback stops such a response by returning 0, which libcurl
    // reports as a write error and the default case would call a connection error.
    if (conflictingLength_) return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    switch (code) {
        case CURLE_OK:
            if (tooManyRedirects_) return ERROR_WINHTTP_REDIRECT_FAILED;
            // libcurl ends a response whose header block the server cut with a close as if it were whole.
            if (!finalHeadersSeen_ && !hopIsRedirect_) return ERROR_WINHTTP_CONNECTION_ERROR;
            return 0;
        case CURLE_ABORTED_BY_CALLBACK:
            // libcurl gives the same code whether PrereqCallback refused the connection or
            // ProgressCallback saw a cancel; a stored refusal tells them apart.
            if (refusedError_ != 0) {
                secureFlags = refusedFlags_;
                return refusedError_;
            }
            return ERROR_WINHTTP_OPERATION_CANCELLED;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_WINHTTP_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_WINHTTP_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_WINHTTP_TIMEOUT;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return tls_->HandshakeFailure(code, &secureFlags);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP_RETURNED_ERROR:
            return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_WINHTTP_REDIRECT_FAILED;
        case CURLE_URL_MALFORMAT:
            return ERROR_WINHTTP_INVALID_URL;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            // Once final headers are in, the server has accepted the request, so a broken read is
            // then an ordinary connection error.
            if (!finalHeadersSeen_ && tls_->AskedCertificateWithheld()) return tls_->HandshakeFailure(code, &secureFlags);
            return ERROR_WINHTTP_CONNECTION_ERROR;
        default:
            return ERROR_WINHTTP_CONNECTION_ERROR;
    }
}

void Transfer::OnHeaderLine(std::string_view line) {
    if (finalHeadersSeen_) return;  // trailers of a chunked body
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
        block_ += "\r\n";
        OnHeaderBlockEnd();
        return;
    }
    // A status line starts a new response, so whatever an interim one left behind is dropped. From
    // "HTTP/1.1 302 Found" the three characters after the first space give 302; a line without a
    // space leaves status 0.
    if (line.substr(0, 5) == "HTTP/") {
        block_.clear();
        location_.clear();
        contentLength_.clear();
        status_ = 0;
        size_t space = line.find(' ');
        if (space != std::string_view::npos) status_ = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    } else if (SameHeaderName(HeaderName(line), "Location")) {
        std::string_view value = line.substr(line.find(':') + 1);
        size_t start = value.find_first_not_of(" \t");
        location_ = start == std::string_view::npos ? std::string() : std::string(value.substr(start));
    } else if (SameHeaderName(HeaderName(line), "Content-Length") && !SameContentLength(line)) {
        conflictingLength_ = true;
        return;
    }
    block_.append(line);
    block_ += "\r\n";
}

// Sorts a finished block three ways: an interim response is forgotten, a redirect to follow is
// kept from the caller, and anything else becomes the final headers.
void Transfer::OnHeaderBlockEnd() {
    if (status_ >= 100 && status_ < 200) {  // an interim response: the final one follows
        block_.clear();
        return;
    }
    if (IsRedirectStatus(status_) && !location_.empty()) {
        std::string target;
        std::string scheme;
        std::string host;
        if (CURLU* resolved = curl_url()) {
            char* text = nullptr;
            char* schemeText = nullptr;
            char* hostText = nullptr;
            // Setting a second URL on the same handle resolves it against the first, so a Location
            // of "/b" takes its scheme and host from url_.
            if (curl_url_set(resolved, CURLUPART_URL, url_.c_str(), 0) == CURLUE_OK &&
                curl_url_set(resolved, CURLUPART_URL, location_.c_str(), 0) == CURLUE_OK &&
                curl_url_get(resolved, CURLUPART_URL, &text, 0) == CURLUE_OK &&
                curl_url_get(resolved, CURLUPART_SCHEME, &schemeText, 0) == CURLUE_OK &&
                curl_url_get(resolved, CURLUPART_HOST, &hostText, 0) == CURLUE_OK) {
                target = text;
                scheme = schemeText;
                host = hostText;
                // Brackets are removed because TlsSetup recognises an IPv6 literal only without
                // them.
                if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
            }
            curl_free(text);
            curl_free(schemeText);
            curl_free(hostText);
            curl_url_cleanup(resolved);
        }
        bool fromSecure = url_.rfind("https:", 0) == 0;
        // A redirect from HTTPS to HTTP, to another scheme or to an unusable target is not
        // followed. It falls through to the end, and the caller receives the 3xx response itself.
        bool allowed = scheme == "https" || (scheme == "http" && !fromSecure);
        if (allowed) {
            hopIsRedirect_ = true;
            // redirects_ counts hops already followed: the tenth redirect is still followed, the
            // eleventh fails the request.
            if (redirects_ >= kMaxRedirects) {
                tooManyRedirects_ = true;
            } else {
                redirectTarget_ = target;
                redirectHost_ = host;
            }
            return;
        }
    }
    finalHeadersSeen_ = true;
    request_->OnFinalHeaders(std::move(block_));
    // A moved-from string has no defined content, so it is emptied explicitly.
    block_.clear();
}

// libcurl takes the last of several Content-Length values; a response that gives two different lengths
// cannot be framed, and reading it as either one could take another response's bytes as its body.
bool Transfer::SameContentLength(std::string_view line) {
    std::string_view values = line.substr(line.find(':') + 1);
    while (!values.empty()) {
        size_t comma = values.find(',');
        std::string_view value = values.substr(0, comma);
        size_t begin = value.find_first_not_of(" \t");
        size_t end = value.find_last_not_of(" \t");
        value = begin == std::string_view::npos ? std::string_view() : value.substr(begin, end - begin + 1);
        // contentLength_ lasts across lines, so repeated headers are compared as well as lists.
        // "5, 5" passes and "5, 6" fails; the comparison is by text, so "5" and "05" also
        // conflict.
        if (contentLength_.empty()) {
            contentLength_ = std::string(value);
        } else if (value != contentLength_) {
            return false;
        }
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
    return true;
}

size_t Transfer::HeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->lastActivity_ = std::chrono::steady_clock::now();
    self->OnHeaderLine(std::string_view(data, size * count));
    return self->conflictingLength_ ? 0 : size * count;  // 0 ends the transfer
}

size_t Transfer::WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->lastActivity_ = std::chrono::steady_clock::now();
    // Claiming the bytes of a redirect's body as handled lets libcurl read it to the end; a
    // smaller return value would fail the hop before Run could follow it.
    if (self->hopIsRedirect_ || !self->finalHeadersSeen_) return size * count;
    self->request_->OnBody(data, size * count);
    return size * count;
}

// libcurl calls this once the connection is ready and before any request byte leaves, for reused
// connections too. It is therefore the last point at which a bad certificate can still keep the
// request from being sent.
int Transfer::PrereqCallback(void* user, char* remoteIp, char* localIp, int remotePort, int localPort) {
    auto* self = static_cast<Transfer*>(user);
    if (self->url_.rfind("https:", 0) == 0) {
        TlsSetup::Verdict verdict = self->tls_->CheckBeforeRequest(self->easy_);
        // The caller's check can only tighten the verdict: it runs after the built-in one has
        // passed and is told which flags the ignore bits covered.
        if (verdict.error == 0 && self->setup_.certificateCheck && !verdict.chain.empty() &&
            !self->PassesCertificateCheck(verdict.chain.front().get(), verdict.ignoredFlags)) {
            verdict.error = ERROR_WINHTTP_OPERATION_CANCELLED;
        }
        // Reported for a refused certificate too. It has to follow the check above, which still
        // reads the chain that is moved away here.
        if (!verdict.chain.empty()) self->request_->OnServerCertificate(std::move(verdict.chain), verdict.chainErrorStatus);
        if (verdict.error != 0) {
            // libcurl passes on only that a callback aborted, so the reason is kept here for
            // MapResult.
            self->refusedError_ = verdict.error;
            self->refusedFlags_ = verdict.secureFlags;
            return CURL_PREREQFUNC_ABORT;
        }
    }
    sockaddr_storage local;
    sockaddr_storage remote;
    ToSockaddr(localIp, localPort, local);
    ToSockaddr(remoteIp, remotePort, remote);
    // From here the inactivity limits count, starting from this moment rather than from the
    // connect phase.
    self->going_ = true;
    self->lastActivity_ = std::chrono::steady_clock::now();
    self->request_->OnRequestGoing(local, remote);
    return CURL_PREREQFUNC_OK;
}

// Fails when no context can be made for the certificate. The context is freed right after the
// call, so the check must not keep the pointer without taking its own reference.
bool Transfer::PassesCertificateCheck(standin::crypt::X509* leaf, DWORD ignoredFlags) const {
    PCCERT_CONTEXT context = standin::crypt::CreateContext(leaf, nullptr);
    if (context == nullptr) return false;
    bool passed = setup_.certificateCheck(context, ignoredFlags);
    CertFreeCertificateContext(context);
    return passed;
}

int Transfer::ProgressCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* self = static_cast<Transfer*>(user);
    // libcurl also calls this when nothing has moved, so only a changed counter counts as
    // activity; otherwise the inactivity limit would never be reached.
    if (dlnow != self->downloaded_ || ulnow != self->uploaded_) {
        self->downloaded_ = dlnow;
        self->uploaded_ = ulnow;
        self->lastActivity_ = std::chrono::steady_clock::now();
    }
    // A nonzero return ends the transfer as aborted by callback, which MapResult reports as
    // cancelled when no refusal is stored.
    return self->request_->CancelRequested() ? 1 : 0;
}

}  // namespace standin::winhttp
