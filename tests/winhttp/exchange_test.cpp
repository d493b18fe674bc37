// Requests through the stand-in against the gateway double: callback order, what goes on the wire,
// cookies, raw headers and redirects.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "platform/win32/unicode.h"
#include "platform/winhttp/test_control.h"
#include "tests/winhttp/gateway_fixture.h"

namespace wintest {
namespace {

using ExchangeTest = GatewayTest;

// Reduces the events to their status codes, in the order they arrived.
std::vector<DWORD> Statuses(const std::vector<Event>& events) {
    std::vector<DWORD> statuses;
    for (const Event& event : events) statuses.push_back(event.status);
    return statuses;
}

// One request to run through the callback order test, with the verb and body to send and the way
// callbacks are to be delivered.
struct OrderCase {
    const char* name;
    std::u16string verb;
    std::string body;
    bool workersOnly;  // else a result at hand completes inside the call
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// Adds a parameter to the gateway fixture, so each case gets its own gateway and connect handle
// from the same setup.
class CallbackOrderTest : public GatewayTest, public testing::WithParamInterface<OrderCase> {};

// Runs one whole exchange and checks the callback sequence first and the request seen by the
// gateway second. The thread is checked only in the workersOnly cases, since otherwise a callback
// may run inside the call that started the operation.
TEST_P(CallbackOrderTest, CallbacksComeInWinHttpOrderOnAWorkerThread) {
    const OrderCase& c = GetParam();
    // Set before the request starts, so that it holds for every callback of the exchange.
    standin::winhttp::SetCallbacksOnWorkersOnlyForTesting(c.workersOnly);
    std::string page(200000, 'x');  // large enough to come in several pieces
    gateway_->Reply("/remote/info", Page(page));
    RequestOptions options;
    options.verb = c.verb;
    options.path = u"/remote/info?lang=en";
    options.body = c.body;
    RequestOutcome outcome = RunRequest(connect_, options);
    ASSERT_TRUE(outcome.complete) << outcome.error;
    EXPECT_EQ(outcome.body, page);

    const std::vector<Event>& events = outcome.events;
    // Guards the fixed positions read next.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[0].status, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);
    EXPECT_EQ(events[1].status, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE);
    // After the two opening events the body comes as pairs of DATA_AVAILABLE and READ_COMPLETE.
    // The loop steps over whole pairs and stops at the DATA_AVAILABLE with value 0 that marks the
    // end. If the page came in three pieces, i would end at 8 and the list would hold 10 events.
    size_t i = 2;
    size_t pairs = 0;
    for (; i + 1 < events.size() && events[i].status == WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE && events[i].value > 0;
         i += 2) {
        EXPECT_EQ(events[i + 1].status, WINHTTP_CALLBACK_STATUS_READ_COMPLETE);
        // Each read must return exactly what was announced just before it.
        EXPECT_EQ(events[i + 1].value, events[i].value);
        ++pairs;
    }
    EXPECT_GE(pairs, 1u);
    // Makes both i and i + 1 valid below and rules out extra events at the end.
    ASSERT_EQ(events.size(), i + 2) << "DATA_AVAILABLE(0) and HANDLE_CLOSING close the list";
    EXPECT_EQ(events[i].status, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE);
    EXPECT_EQ(events[i].value, 0u);
    EXPECT_EQ(events[i + 1].status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
    if (c.workersOnly) {
        // This test body runs on the thread that made the request, so no event may carry its id.
        for (const Event& event : events) EXPECT_NE(event.thread, std::this_thread::get_id());
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Nothing after HANDLE_CLOSING (the log is still ours to read).
    EXPECT_EQ(Statuses(outcome.events).back(), WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);

    std::vector<peers::RecordedRequest> requests = gateway_->Requests();
    // One exchange must reach the gateway as one request, without a silent retry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, standin::Utf16ToUtf8(c.verb));
    EXPECT_EQ(requests[0].target, "/remote/info?lang=en");
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[0].Header("User-Agent"), "tessolink-tests");
    // The caller set none of these headers, so none may be added on its behalf.
    EXPECT_EQ(requests[0].HeaderCount("Accept"), 0u);
    EXPECT_EQ(requests[0].HeaderCount("Expect"), 0u);
    EXPECT_EQ(requests[0].HeaderCount("Accept-Encoding"), 0u);
    EXPECT_EQ(requests[0].HeaderCount("Content-Type"), 0u);
    EXPECT_EQ(requests[0].HeaderCount("Transfer-Encoding"), 0u);
    if (c.verb == u"POST") {
        // An empty POST still states its length, as 0.
        EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(c.body.size()));
    }
}

// The names given here become part of the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Verbs, CallbackOrderTest,
                         testing::Values(OrderCase{"Get", u"GET", "", false},
                                         OrderCase{"Post", u"POST", "username=alice&credential=secret", false},
                                         OrderCase{"EmptyPost", u"POST", "", false},
                                         OrderCase{"GetOnWorkers", u"GET", "", true},
                                         OrderCase{"PostOnWorkers", u"POST", "username=alice", true}),
                         [](const testing::TestParamInfo<OrderCase>& param) { return param.param.name; });

// Sends three requests: a login that receives a cookie, a second one in the same session, and a
// third from another session to the same host and port. Only the second may carry the cookie,
// which shows that the jar belongs to the session and not to the host or the process.
TEST_F(ExchangeTest, CookieOfOneRequestGoesWithTheNextOfTheSameSessionOnly) {
    gateway_->Reply("/remote/logincheck", Page("ok", {{"Set-Cookie", "SVPNCOOKIE=abc123; path=/; secure"}}));
    gateway_->Reply("/remote/portal", Page("portal"));
    RequestOptions login;
    login.verb = u"POST";
    login.path = u"/remote/logincheck";
    login.body = "a=b";
    ASSERT_TRUE(RunRequest(connect_, login).complete);
    RequestOptions portal;
    portal.path = u"/remote/portal";
    ASSERT_TRUE(RunRequest(connect_, portal).complete);

    // Uses the same gateway and path as before, so the session is the only difference.
    HINTERNET otherSession = OpenSession();
    HINTERNET otherConnect = WinHttpConnect(otherSession, u"localhost", static_cast<INTERNET_PORT>(gateway_->Port()), 0);
    ASSERT_TRUE(RunRequest(otherConnect, portal).complete);
    // The connect handle is closed before the session it was made from.
    WinHttpCloseHandle(otherConnect);
    WinHttpCloseHandle(otherSession);

    std::vector<peers::RecordedRequest> requests = gateway_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].HeaderCount("Cookie"), 0u);
    // Only name and value go back to the server; path and secure direct the client and are not
    // sent.
    EXPECT_EQ(requests[1].Header("Cookie"), "SVPNCOOKIE=abc123");
    EXPECT_EQ(requests[2].HeaderCount("Cookie"), 0u);
}

TEST_F(ExchangeTest, RawHeadersAreTheStatusLineAndHeadersInCrLfAfterASizeProbe) {
    gateway_->Reply("/remote/login",
                    Page("<html/>", {{"Set-Cookie", "SVPNCOOKIE=v1; path=/"}, {"Content-Type", "text/html; charset=utf-8"}}));
    RequestOptions options;
    options.path = u"/remote/login";
    RequestOutcome outcome = RunRequest(connect_, options);
    ASSERT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.headerProbeError, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The probe reports bytes and includes the terminator, so 100 characters of headers would give
    // 202.
    EXPECT_EQ(outcome.headerProbeSize, (outcome.rawHeaders.size() + 1) * sizeof(char16_t));
    std::string raw = standin::Utf16ToUtf8(outcome.rawHeaders);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    // The last header's line end plus the blank line.
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
    EXPECT_NE(raw.find("\r\nSet-Cookie: SVPNCOOKIE=v1; path=/\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos) << raw;
    // Visits each line feed and requires a carriage return before it.
    for (size_t at = raw.find('\n'); at != std::string::npos; at = raw.find('\n', at + 1)) {
        // Keeps raw[at - 1] inside the string.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(raw[at - 1], '\r');
    }
}

TEST_F(ExchangeTest, AddedHeadersReachTheServerAndInjectionIsRefused) {
    gateway_->Reply("/remote/kesvasslvpn_xml", Page("<xml/>"));
    // This request only collects headers and is closed unsent, so the gateway sees just the one
    // made by RunRequest further down.
    HINTERNET request = WinHttpOpenRequest(connect_, u"GET", u"/remote/kesvasslvpn_xml", nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    ASSERT_NE(request, nullptr);
    // A header text, the length to pass with it, and whether the call should take it.
    struct HeaderCase {
        std::u16string text;
        DWORD length;
        bool accepted;
    };
    // A length of -1 means the text runs up to its terminator. Accepted are one or more complete
    // lines ending in LF or CRLF. Refused are a lone carriage return, a continuation line, a text
    // without a colon, a space in the name and an empty line. The case with a null inside passes
    // its length of 18, because with -1 the text would end at that null and look valid.
    const HeaderCase cases[] = {
        {u"KSV_HOSTNAME: desk-01\n", static_cast<DWORD>(-1), true},
        {u"KSV_QOR_SN: QOR123\r\nQORSN_tenant: t-9\r\n", static_cast<DWORD>(-1), true},
        {u"Authorization: Bearer x\rInjected: 1", static_cast<DWORD>(-1), false},
        {u"Authorization: Bearer x\r\n more", static_cast<DWORD>(-1), false},
        {std::u16string(u"Authorization: a\0b", 18), 18, false},
        {u"No colon here", static_cast<DWORD>(-1), false},
        {u"Bad Name: v", static_cast<DWORD>(-1), false},
        {u"\r\n", static_cast<DWORD>(-1), false},
    };
    for (const HeaderCase& c : cases) {
        BOOL ok = WinHttpAddRequestHeaders(request, c.text.c_str(), c.length, WINHTTP_ADDREQ_FLAG_ADD);
        EXPECT_EQ(ok != FALSE, c.accepted) << standin::Utf16ToUtf8(c.text);
        if (!c.accepted) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_HEADER));
        }
    }
    WinHttpCloseHandle(request);

    RequestOptions options;
    options.path = u"/remote/kesvasslvpn_xml";
    // Two texts give three headers; the last one shows that the final line break may be left out.
    options.headers = {u"KSV_HOSTNAME: desk-01\n", u"KSV_QOR_SN: QOR123\r\nQORSN_tenant: t-9"};
    ASSERT_TRUE(RunRequest(connect_, options).complete);
    std::vector<peers::RecordedRequest> requests = gateway_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("KSV_HOSTNAME"), "desk-01");
    EXPECT_EQ(requests[0].Header("KSV_QOR_SN"), "QOR123");
    EXPECT_EQ(requests[0].Header("QORSN_tenant"), "t-9");
}

TEST_F(ExchangeTest, ConnectionInfoGivesBothEndsOfTheConnection) {
    gateway_->Reply("/", Page("x"));
    RequestOutcome outcome = RunRequest(connect_, RequestOptions{});
    ASSERT_TRUE(outcome.complete);
    ASSERT_TRUE(outcome.haveConnectionInfo);
    EXPECT_EQ(outcome.connectionInfo.cbSize, sizeof(WINHTTP_CONNECTION_INFO));
    auto* remote = reinterpret_cast<const sockaddr_in*>(&outcome.connectionInfo.RemoteAddress);
    auto* local = reinterpret_cast<const sockaddr_in*>(&outcome.connectionInfo.LocalAddress);
    // The family is asserted first, because the cast to sockaddr_in is meaningful only for IPv4.
    ASSERT_EQ(remote->sin_family, AF_INET);
    // Address and port are in network byte order, hence ntohl and ntohs.
    EXPECT_EQ(ntohl(remote->sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(remote->sin_port), gateway_->Port());
    EXPECT_EQ(local->sin_family, AF_INET);
    // The local port must be the one the gateway saw the request come from, which ties the
    // reported data to the real connection.
    EXPECT_EQ(static_cast<int>(ntohs(local->sin_port)), gateway_->Requests().at(0).remotePort);
}

TEST_F(ExchangeTest, OneConnectionCarriesTheRequestsOfAConnectHandleAndProfile) {
    gateway_->Reply("/", Page("x"));
    // Three requests in a row need only one TLS handshake, so the connection is kept and used
    // again.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(RunRequest(connect_, RequestOptions{}).complete);
    EXPECT_EQ(gateway_->Handshakes(), 1u);
    RequestOptions ignoring;
    ignoring.setSecurityFlags = true;
    // Other certificate rules make another TLS profile. A connection verified under one set of
    // rules must not serve a request with different ones, so a second handshake is expected.
    ignoring.securityFlags = SECURITY_FLAG_IGNORE_ALL_CERT_ERRORS;
    ASSERT_TRUE(RunRequest(connect_, ignoring).complete);
    EXPECT_EQ(gateway_->Handshakes(), 2u) << "another TLS profile never reuses the connection";
}

// A redirect status and verb, with the method and body expected at the new address.
struct RedirectCase {
    const char* name;
    int status;
    std::u16string verb;
    std::string expectMethod;
    bool expectBody;
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class RedirectTest : public GatewayTest, public testing::WithParamInterface<RedirectCase> {};

// Sends a request to an address that redirects once, then checks both what the caller sees and
// what the second request looked like. The caller gets only the final response, but the cookie of
// the redirect is already sent with the second request.
TEST_P(RedirectTest, FollowsLikeWinHttpAndShowsTheFinalHeaders) {
    const RedirectCase& c = GetParam();
    peers::GatewayReply moved;
    moved.status = c.status;
    // X-Hop marks this response, so finding it in the caller's headers would mean that the two
    // header blocks were mixed.
    moved.headers = {{"Location", "/remote/next"}, {"Set-Cookie", "SVPNCOOKIE=hop; path=/"}, {"X-Hop", "1"}};
    moved.body = "moved";
    gateway_->Reply("/remote/start", moved);
    gateway_->Reply("/remote/next", Page("final", {{"X-Final", "yes"}}));
    RequestOptions options;
    options.verb = c.verb;
    options.path = u"/remote/start";
    // Only a POST has a body here, which the second request then keeps or drops.
    options.body = c.verb == u"POST" ? "k=v" : "";
    RequestOutcome outcome = RunRequest(connect_, options);
    ASSERT_TRUE(outcome.complete) << outcome.error;
    EXPECT_EQ(outcome.body, "final");
    std::string raw = standin::Utf16ToUtf8(outcome.rawHeaders);
    EXPECT_EQ(StatusOf(outcome.rawHeaders), 200);
    EXPECT_NE(raw.find("X-Final: yes"), std::string::npos);
    EXPECT_EQ(raw.find("X-Hop"), std::string::npos) << "only the final response's headers";
    std::vector<peers::RecordedRequest> requests = gateway_->Requests();
    // Asserted before requests[1] is read; exactly one hop is followed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, c.expectMethod);
    EXPECT_EQ(requests[1].body, c.expectBody ? "k=v" : "");
    EXPECT_EQ(requests[1].Header("Cookie"), "SVPNCOOKIE=hop") << "an intermediate response's cookie enters the jar";
}

// 301, 302 and 303 turn a POST into a GET without a body, while 307 and 308 repeat the method and
// the body.
INSTANTIATE_TEST_SUITE_P(Statuses, RedirectTest,
                         testing::Values(RedirectCase{"Get301", 301, u"GET", "GET", false},
                                         RedirectCase{"Post301", 301, u"POST", "GET", false},
                                         RedirectCase{"Post302", 302, u"POST", "GET", false},
                                         RedirectCase{"Post303", 303, u"POST", "GET", false},
                                         RedirectCase{"Post307", 307, u"POST", "POST", true},
                                         RedirectCase{"Post308", 308, u"POST", "POST", true}),
                         [](const testing::TestParamInfo<RedirectCase>& param) { return param.param.name; });

TEST_F(ExchangeTest, RedirectChainStopsAfterTenAndNeverGoesFromHttpsToHttp) {
    // The path redirects to itself, so only the client's own limit can end the chain.
    gateway_->On("/loop", [](const peers::RecordedRequest&) {
        peers::GatewayReply reply;
        reply.status = 302;
        reply.headers = {{"Location", "/loop"}};
        return reply;
    });
    RequestOptions loop;
    loop.path = u"/loop";
    RequestOutcome looped = RunRequest(connect_, loop);
    // No response is handed over when the limit is reached; the caller sees only the error.
    EXPECT_FALSE(looped.received);
    EXPECT_EQ(looped.error, static_cast<DWORD>(ERROR_WINHTTP_REDIRECT_FAILED));
    // The first request plus ten followed redirects.
    EXPECT_EQ(gateway_->RequestCount(), 11u);

    // A redirect from https to http is not followed and is no error either: the caller gets the
    // 302 with its own body. Nothing has to listen at the target, since the request must never go
    // there.
    peers::GatewayReply downgrade;
    downgrade.status = 302;
    downgrade.headers = {{"Location", "http://localhost:1/insecure"}};
    downgrade.body = "stay";
    gateway_->Reply("/down", downgrade);
    RequestOptions down;
    down.path = u"/down";
    RequestOutcome stayed = RunRequest(connect_, down);
    ASSERT_TRUE(stayed.complete);
    EXPECT_EQ(StatusOf(stayed.rawHeaders), 302);
    EXPECT_EQ(stayed.body, "stay");
}

// Drives the calls by hand instead of through RunRequest, because the time of each callback
// matters. If the body were collected before being handed over, the first piece would come only
// after the gap, or both would come as one.
TEST_F(ExchangeTest, BodyIsHandedOverAsItArrivesSoAGapIsSeen) {
    peers::GatewayReply slow;
    // Each piece has a delay in milliseconds and is 11 bytes long, so a value of 22 would mean
    // that the two were joined.
    slow.chunks = {{0, "first part;"}, {700, "second part"}};
    gateway_->Reply("/slow", slow);
    HINTERNET request = WinHttpOpenRequest(connect_, u"GET", u"/slow", nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    // The callback receives this pointer as its context, so the log must outlive the request
    // handle.
    auto log = std::make_unique<RequestLog>();
    WinHttpSetStatusCallback(request, &RequestLog::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, reinterpret_cast<DWORD_PTR>(log.get())));
    ASSERT_EQ(log->Next(5000).status, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);
    ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
    ASSERT_EQ(log->Next(5000).status, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE);
    ASSERT_TRUE(WinHttpQueryDataAvailable(request, nullptr));
    // The clock starts after the headers have arrived, so a little of the 700 ms may already be
    // gone. The limit of 500 ms allows for that.
    auto start = std::chrono::steady_clock::now();
    Event first = log->Next(5000);
    ASSERT_EQ(first.status, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "the first piece comes at once";
    EXPECT_EQ(first.value, 11u);
    // The read fills this buffer in the background, so it must stay alive until READ_COMPLETE
    // arrives.
    char buffer[64];
    ASSERT_TRUE(WinHttpReadData(request, buffer, first.value, nullptr));
    // Waits for the read to finish before the next operation is started on the same request.
    ASSERT_EQ(log->Next(5000).value, 11u);
    ASSERT_TRUE(WinHttpQueryDataAvailable(request, nullptr));
    Event second = log->Next(5000);
    EXPECT_EQ(second.status, WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE);
    EXPECT_EQ(second.value, 11u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "the second after the gap";
    WinHttpCloseHandle(request);
    // Waits for HANDLE_CLOSING, the last callback, before the log is destroyed at the end of the
    // scope.
    EXPECT_TRUE(log->WaitForClosing(5000));
}

TEST_F(ExchangeTest, ConnectionClosedInTheMiddleOfTheBodyIsAnError) {
    peers::GatewayReply broken;
    broken.body = std::string(4000, 'b');
    // The gateway announces the whole body but hangs up partway through it.
    broken.closeMidBody = true;
    gateway_->Reply("/broken", broken);
    RequestOptions options;
    options.path = u"/broken";
    RequestOutcome outcome = RunRequest(connect_, options);
    // The headers came through, so the response counts as received although its body never
    // completes.
    EXPECT_TRUE(outcome.received);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_WINHTTP_CONNECTION_ERROR));
    // At most half of the 4000 bytes can have arrived, and what did arrive stays with the outcome.
    EXPECT_LE(outcome.body.size(), 2000u);
    EXPECT_TRUE(outcome.closed);
}

// A reply sent byte for byte, with the error or the body it should lead to.
struct FramingCase {
    const char* name;
    const char* raw;       // the whole reply; the double closes the connection after it
    DWORD error;           // 0: the response is read whole
    const char* body;
};

void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.name; }

class FramingTest : public GatewayTest, public testing::WithParamInterface<FramingCase> {};

// Feeds hand-written replies to the client, since the gateway's normal replies are well formed. A
// response is either read whole or refused before any of its headers are shown; there is no state
// in between.
TEST_P(FramingTest, AHeaderBlockCutShortOrTwoLengthsFailTheRequest) {
    const FramingCase& c = GetParam();
    peers::GatewayReply reply;
    // Takes the place of a reply built from status, headers and body.
    reply.raw = c.raw;
    gateway_->Reply("/framing", reply);
    RequestOptions options;
    options.path = u"/framing";
    RequestOutcome outcome = RunRequest(connect_, options);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_TRUE(outcome.closed);
    // Zero means no error, so only then is there a body to compare.
    if (c.error == 0) {
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.body, c.body);
    } else {
        EXPECT_FALSE(outcome.received) << "no headers are shown for a response that was refused";
        EXPECT_TRUE(outcome.body.empty());
    }
}

// With lengths of 5 and 12 the body could be read as "hello" or as "hello world!", so the reply is
// refused, whether the lengths stand in two headers or in one. The same length given twice leaves
// no doubt and is accepted, even with the name in different case. A connection that ends before
// the blank line is a connection error, even when the last header line is complete.
INSTANTIATE_TEST_SUITE_P(
    Replies, FramingTest,
    testing::Values(
        FramingCase{"CutInsideAHeaderLine", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Le",
                    ERROR_WINHTTP_CONNECTION_ERROR, ""},
        FramingCase{"CutBeforeTheBlankLine", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", ERROR_WINHTTP_CONNECTION_ERROR, ""},
        FramingCase{"TwoDifferentLengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 12\r\n\r\nhello world!",
                    ERROR_WINHTTP_INVALID_SERVER_RESPONSE, ""},
        FramingCase{"TwoDifferentLengthsInOneHeader", "HTTP/1.1 200 OK\r\nContent-Length: 12, 5\r\n\r\nhello world!",
                    ERROR_WINHTTP_INVALID_SERVER_RESPONSE, ""},
        FramingCase{"TheSameLengthTwice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\nhello", 0,
                    "hello"}),
    [](const testing::TestParamInfo<FramingCase>& param) { return param.param.name; });

}  // namespace
}  // namespace wintest
