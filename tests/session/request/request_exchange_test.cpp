// One request through the engine against the gateway double: what reaches the gateway, and what the
// engine makes of the reply (page, cookie, content type, remote address), also when the reply is slow,
// large, cut or empty.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/win32/debug_output.h"
#include "platform/winhttp/test_control.h"
#include "tests/session/request/request_fixture.h"

namespace requesttest {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Both ways WinHTTP delivers: inside the caller's call when the result is at hand, or on a worker.
class ExchangeTest : public RequestTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        standin::winhttp::SetCallbacksOnWorkersOnlyForTesting(GetParam());
    }
    // The switch is not part of the fixture's own state and would outlast the test, so it goes
    // back to false for the tests here that never set it.
    void TearDown() override {
        standin::winhttp::SetCallbacksOnWorkersOnlyForTesting(false);
        RequestTest::TearDown();
    }
};

// Three requests go out in turn on one connection, and the double's record is read back in that
// order: seen[0] is the info page, seen[1] the login post, seen[2] the XML page.
TEST_P(ExchangeTest, GetAndPostCarryTheFormTypeAndTheHostNameOnlyWhereDue) {
    gateway_->Reply("/remote/info", Page("<info/>"));
    gateway_->Reply("/remote/logincheck", Page("ret=1"));
    gateway_->Reply("/remote/kesvasslvpn_xml", Page("<xml/>"));
    engine_->m_strPublicIp = u"198.51.100.7";

    // The reply is registered under the path alone and still answers a request with a query; the
    // recorded target keeps the query.
    EXPECT_EQ(Get(u"/remote/info?lang=en").rc, 1);
    PageResult posted = Request(u"POST", u"/remote/logincheck", "username=u&credential=p");
    EXPECT_EQ(posted.rc, 1);
    EXPECT_EQ(posted.page, "ret=1");
    EXPECT_EQ(Get(u"/remote/kesvasslvpn_xml").rc, 1);

    std::vector<peers::RecordedRequest> seen = gateway_->Requests();
    // Stops the test here if a request is lost, since the lines below index the record.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/remote/info?lang=en");
    EXPECT_EQ(seen[0].HeaderCount("Content-Type"), 0u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[1].body, "username=u&credential=p");
    for (const auto& request : seen) EXPECT_EQ(request.Header("KSV_PUBLIC_IP"), "198.51.100.7") << request.path;
    EXPECT_EQ(seen[0].HeaderCount("KSV_HOSTNAME"), 0u);
    EXPECT_EQ(seen[1].HeaderCount("KSV_HOSTNAME"), 0u);
    EXPECT_EQ(seen[2].HeaderCount("KSV_HOSTNAME"), 1u);
    for (const auto& request : seen) EXPECT_EQ(request.HeaderCount("Authorization"), 0u);
}

TEST_P(ExchangeTest, TheAutomaticAzureLoginSendsItsToken) {
    gateway_->Reply("/remote/saml/start", Page("ok"));
    engine_->m_dwVPNType = 4;
    // The scheme word is part of the stored text: the header is expected to equal it exactly, with
    // nothing put in front.
    engine_->m_strSAMLFormData = u"Bearer eyJ0eXAi";
    EXPECT_EQ(Get(u"/remote/saml/start").rc, 1);
    ASSERT_EQ(gateway_->RequestCount(), 1u);
    EXPECT_EQ(gateway_->Requests()[0].Header("Authorization"), "Bearer eyJ0eXAi");
}

struct CookieCase {
    const char* name;
    Headers headers;
    std::string cookie;       // "kept": the caller's text stays
    std::string contentType;  // the double sends text/html when the case gives none
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const CookieCase& c, std::ostream* out) { *out << c.name; }

class CookieTest : public RequestTest, public testing::WithParamInterface<CookieCase> {};

TEST_P(CookieTest, TheSessionCookieAndTheContentTypeComeFromTheirHeaderLines) {
    const CookieCase& c = GetParam();
    // The body must not be empty: an empty page fails the call, and the cookie would then stay
    // unread.
    gateway_->Reply("/remote/logincheck", Page("ret=1", c.headers));
    PageResult result = Get(u"/remote/logincheck");
    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.cookie, c.cookie);
    EXPECT_EQ(result.contentType, c.contentType);
}

// The value runs from the equals sign to the semicolon, so "SVPNCOOKIE=abc123; path=/" gives
// abc123, and of two such lines the later one wins. Without a semicolon, with an empty value or
// with the header name in lower case, the caller's text stays. The names become parts of test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Replies, CookieTest,
    testing::Values(
        CookieCase{"Usual", {{"Set-Cookie", "SVPNCOOKIE=abc123; path=/; secure; httponly"}}, "abc123", "text/html"},
        CookieCase{"Twice", {{"Set-Cookie", "SVPNCOOKIE=first; path=/"}, {"Set-Cookie", "SVPNCOOKIE=second; path=/"}},
                   "second", "text/html"},
        CookieCase{"WithoutSemicolon", {{"Set-Cookie", "SVPNCOOKIE=abc123"}}, "kept", "text/html"},
        CookieCase{"LowerCaseName", {{"set-cookie", "SVPNCOOKIE=abc123; path=/"}}, "kept", "text/html"},
        CookieCase{"EmptyValue", {{"Set-Cookie", "SVPNCOOKIE=; path=/"}}, "kept", "text/html"},
        CookieCase{"OtherCookie", {{"Set-Cookie", "other=1; path=/"}}, "kept", "text/html"},
        CookieCase{"Charset", {{"Content-Type", "text/html; charset=utf-8"}}, "kept", "text/html; charset=utf-8"},
        CookieCase{"NoCharset", {{"Content-Type", "text/xml"}}, "kept", "text/xml"}),
    [](const testing::TestParamInfo<CookieCase>& param) { return param.param.name; });

TEST_F(RequestTest, NothingIsCapturedWhenTheCallerDoesNotAsk) {
    gateway_->Reply("/remote/info", Page("x", {{"Set-Cookie", "SVPNCOOKIE=abc; path=/"}}));
    // The false turns off the content type as well as the cookie, although the call itself still
    // succeeds.
    PageResult result = Request(u"GET", u"/remote/info", {}, false);
    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.cookie, "kept");
    EXPECT_EQ(result.contentType, "kept");
}

TEST_P(ExchangeTest, AnEmptyBodyFailsTheCallEvenWithACookie) {
    gateway_->Reply("/remote/logincheck", Page("", {{"Set-Cookie", "SVPNCOOKIE=abc; path=/"}}));
    PageResult result = Get(u"/remote/logincheck");
    EXPECT_EQ(result.rc, 0);
    EXPECT_EQ(result.page, "");
    EXPECT_EQ(result.cookie, "kept") << "the cookie is read only from a page that was read";
}

TEST_P(ExchangeTest, LargeAndSlowChunkedBodiesArriveWholeWithTheirNuls) {
    std::string large(3 * 1024 * 1024, 'a');
    // Marks every 4099th byte so that a lost, repeated or misplaced piece shows. The first byte is
    // a NUL, and since 251 does not divide 4099 the next one comes only 251 marks later, at
    // 1028849.
    for (size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>(i % 251);
    gateway_->Reply("/large", Page(large));
    PageResult big = Get(u"/large");
    EXPECT_EQ(big.rc, 1);
    EXPECT_EQ(big.page.size(), large.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(big.page == large);

    // Gaps longer than a second between the pieces: the page is still read whole.
    peers::GatewayReply slow;
    // The explicit lengths keep the NULs, at which a plain literal would end: 4 + 3 + 6 gives the
    // 13 bytes expected below.
    slow.chunks = {{0, std::string("one\0", 4)}, {1300, "two"}, {1300, std::string("\0three", 6)}};
    gateway_->Reply("/slow", slow);
    PageResult chunked = Get(u"/slow");
    EXPECT_EQ(chunked.rc, 1);
    EXPECT_EQ(chunked.page, std::string("one\0two\0three", 13));
}

// The bytes that came before the cut are not handed out: the caller gets 0 and an empty page,
// never a part that looks whole.
TEST_P(ExchangeTest, ACutConnectionFailsInsteadOfGivingAShortPage) {
    peers::GatewayReply cut = Page(std::string(200000, 'x'));
    cut.closeMidBody = true;
    gateway_->Reply("/cut", cut);
    PageResult result = Get(u"/cut");
    EXPECT_EQ(result.rc, 0);
    EXPECT_EQ(result.page, "");
}

TEST_P(ExchangeTest, AReceiveTimeOutFailsARequestWhoseServerFallsSilent) {
    // With this set to 1, the 4000 ms of silence after the first piece outlasts the receive
    // time-out. The "start" already received is dropped.
    engine_->m_nRemoteAuthTimeout = 1;
    peers::GatewayReply stalled;
    stalled.chunks = {{0, "start"}, {4000, "late"}};
    gateway_->Reply("/stalled", stalled);
    PageResult result = Get(u"/stalled");
    EXPECT_EQ(result.rc, 0);
    EXPECT_EQ(result.page, "");
}

TEST_P(ExchangeTest, TheRemoteAddressAndTheFingerprintComeWithTheReply) {
    gateway_->Reply("/remote/info", Page("<info/>"));
    // Marks the request as the login's first, which is what makes the engine record the
    // certificate; the request clears the flag again, as checked below.
    engine_->m_bFirstRequest = 1;
    standin::debug_output::Clear();
    PageResult result = Get(u"/remote/info");
    ASSERT_EQ(result.rc, 1);
    // The family is checked first because the storage is read as an IPv4 address next.
    ASSERT_EQ(result.remote.ss_family, AF_INET);
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(result.remote);
    EXPECT_EQ(ntohl(v4.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(v4.sin_port), gateway_->Port());
    EXPECT_NE(standin::debug_output::CapturedText().find("Remote Address:127.0.0.1"), std::string::npos);

    EXPECT_EQ(engine_->m_bFirstRequest, 0);
    const std::string expected = testpki::Sha1Hex(testpki::Path("server.pem"));
    std::string seen;
    // Writes each byte as two lower-case digits, high half first: 0xa7 gives "a7", and the 20
    // bytes give 40 digits.
    for (BYTE b : result.fingerprint) {
        static const char* kHex = "0123456789abcdef";
        seen += kHex[b >> 4];
        seen += kHex[b & 15];
    }
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(engine_->m_acceptedFingerprints[engine_->m_strFingerprintKey].size(), 1u) << "the first request records the certificate";
}

TEST_P(ExchangeTest, PathsReachTheLogsWithoutTheirQuery) {
    gateway_->Reply("/remote/info", Page("<info/>"));
    standin::debug_output::Clear();
    Get(u"/remote/info?user=secret-user");
    const std::string debugger = standin::debug_output::CapturedText();
    // Shows that the path was logged at all; without it, the next check would also pass on empty
    // output.
    EXPECT_NE(debugger.find("lpTarget:/remote/info"), std::string::npos);
    EXPECT_EQ(debugger.find("secret-user"), std::string::npos);
}

// A request held up by a slow gateway does not hold up another thread's request of the same engine.
TEST_P(ExchangeTest, RequestsOfOneEngineRunAtOnce) {
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    gateway_->On("/push", [&](const peers::RecordedRequest&) {
        entered = true;
        // The wait is bounded at 2000 rounds of 10 ms, about 20 seconds, so a failed test still
        // ends.
        for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Page("approved");
    });
    gateway_->Reply("/remote/info", Page("<info/>"));
    // The future's destructor waits for the request, so the flags and the lambda's captures
    // outlive it even if the assertion below leaves the test early.
    auto held = std::async(std::launch::async, [&] { return Get(u"/push"); });
    // Waits until the first request is inside the gateway's handler, so that the second one really
    // overlaps it.
    for (int i = 0; i < 10000 && !entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered);
    EXPECT_EQ(Get(u"/remote/info").page, "<info/>");
    // Has to come before get(), which would otherwise sit out the handler's whole wait.
    release = true;
    EXPECT_EQ(held.get().page, "approved");
}

// Runs each ExchangeTest case twice, once for each way of delivery; the suffix tells which one
// failed.
INSTANTIATE_TEST_SUITE_P(Delivery, ExchangeTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("OnWorkers") : std::string("InsideTheCall");
                         });

}  // namespace
}  // namespace requesttest
