// The hand-over and the reconnect without login against the tunnel service's double in a process of its
// own, over the pipe stand-in: the requests in their order with each payload at its offset, the code of
// each request that fails, the traffic baseline, the reconnect bit, and what a failed reconnect tells.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tessolink/session/bounded_utf8.h"
#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "platform/win32/waits.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"
#include "tests/session/support/recording_engine.h"

namespace {

using sessiontest::RecordingEngine;
using tessolink::tunnel::LoadLittleEndian32;

// The tunnel service's default account, as which the double runs.
constexpr char kSystemSid[] = "S-1-5-18";
constexpr const char16_t* kConnectFailedEvent =
    u"Global\\{59CC3EDC-A8FD-4746-B1EA-352698EADBE2}TESSOLInk-connect-failed";
constexpr const char kXmlPath[] = "C:\\Users\\carol\\AppData\\Local\\kesvasslvpn_xml.txt";

const uint8_t* Bytes(const peers::TunnelRequest& request) { return request.bytes.bytes; }
// The text ends at the first zero byte, so an empty text and a payload left at zero both read as
// "". The offset counts from the start of the whole request, header included: the setters'
// payloads begin at 6, the user name of the connect request at 24.
std::string TextAt(const peers::TunnelRequest& request, size_t offset) {
    return reinterpret_cast<const char*>(Bytes(request) + offset);
}

std::vector<uint16_t> CodesOf(const std::vector<peers::TunnelRequest>& requests) {
    std::vector<uint16_t> codes;
    for (const peers::TunnelRequest& request : requests) codes.push_back(request.decoded.code);
    return codes;
}

// The result refers into the vector passed in, or to an empty static request if the code is
// absent. With a temporary vector, as in Find(Sent(12), ...), it may be used only within the same
// full expression. An absent code does not fail here, it shows up as empty text or as the wrong
// number in the caller's comparison.
const peers::TunnelRequest& Find(const std::vector<peers::TunnelRequest>& requests, uint16_t code) {
    static const peers::TunnelRequest none;
    auto found = std::find_if(requests.begin(), requests.end(),
                              [code](const peers::TunnelRequest& request) { return request.decoded.code == code; });
    return found != requests.end() ? *found : none;
}

// The service is declared before the engine, so the engine is destroyed first, while the double's
// process still exists. Every test gets a fresh double and a fresh engine; the tests that loop
// over cases share one pair between their cases and have to reset what a case changed.
class Handover : public ::testing::Test {
protected:
    void SetUp() override {
        // Real time: nothing here waits for a pipe time-out, and a disconnect's wait for the virtual
        // adapter is one 100 ms look.
        standin::clock::SetMode(standin::clock::Mode::Real);
        ASSERT_TRUE(service.Ready());
        int error = 0;
        ASSERT_EQ(engine.InitKesvaSslvpn(error), 1) << error;
        Sent(1);  // the status query of the start
    }

    // The requests since the last look, once `count` more came.
    std::vector<peers::TunnelRequest> Sent(size_t count) {
        // Dump takes a running total to wait for, but returns just the requests it has not handed
        // out before. That is why seen_ grows by the size of the result: after the start's query,
        // Sent(12) asks for 13 and gets 12. A test that calls Dump directly must add the size
        // itself if it wants to use Sent afterwards.
        std::vector<peers::TunnelRequest> got = service.Dump(seen_ + count);
        seen_ += got.size();
        return got;
    }

    // The assertion returns from this helper alone, so a command that is not answered with "ok"
    // marks the test as failed but does not stop it.
    void Say(const std::string& command) { ASSERT_EQ(service.Command(command), "ok") << command; }

    // The fixed arguments differ from each other so that a swapped setting shows in the recorded
    // payloads: 7 comes back in the request before the connect, 1 as exclusive routing and 3 as
    // the option bits. The fingerprint runs from 0xA0 to 0xB3, which also gives away a shifted
    // copy.
    int HandOver(int& error, _STATUS& status, const char16_t* name = u"Office") {
        BYTE fingerprint[20];
        for (int i = 0; i < 20; ++i) fingerprint[i] = static_cast<BYTE>(0xA0 + i);
        return engine.ConnectKesvaSslvpn(name, u"gw.example:443?c00kie", fingerprint, u"carol", u"split-6", kXmlPath, 7,
                                         1, 3, error, status);
    }

    peers::TunnelServiceProcess service{{std::string("TESSOLINK_SID=") + kSystemSid}};
    RecordingEngine engine;
    size_t seen_ = 0;
};

TEST_F(Handover, SendsEverySettingInOrderWithItsPayloadThenConnectsAndReadsTheStatus) {
    engine.m_infoXml.m_dwFlags = 0x180;  // client id and serial numbers wanted
    engine.m_dwDualStackMode = 1;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&engine.m_remoteAddr);
    v4->sin_family = AF_INET;
    // 0x0A010203 in network order lies in memory as 10, 1, 2, 3, the bytes expected at offset 152
    // of the connect request.
    v4->sin_addr.s_addr = htonl(0x0A010203);
    // 4000000000 is above 2147483647 and still fits 32 unsigned bits, so a counter that went
    // through a signed 32-bit value would come out wrong below.
    Say("counters 4000000000 77");
    // 130 characters of three UTF-8 bytes each: the name is cut to the 86 that fit in 259 bytes.
    const std::u16string name(130, u'\u0915');
    // Starts at a value other than 0, so the check for 0 proves that a successful hand-over writes
    // the error.
    int error = 5;
    _STATUS status{};
    ASSERT_EQ(HandOver(error, status, name.c_str()), 1);
    EXPECT_EQ(error, 0);

    const std::vector<peers::TunnelRequest> got = Sent(12);
    EXPECT_EQ(CodesOf(got), (std::vector<uint16_t>{12, 0, 8, 9, 21, 22, 23, 24, 30, 11, 4, 1}));
    // The comparison of the codes does not stop the test when it fails, so this guards the indexes
    // 0 to 11 used from here on.
    ASSERT_EQ(got.size(), 12u);
    // 86 characters take 258 bytes and an 87th would need 261, so one of the 259 bytes stays
    // unused rather than holding a part of a character.
    EXPECT_EQ(TextAt(got[0], 6), standin::Utf16ToUtf8(name.substr(0, 86)));
    EXPECT_EQ(TextAt(got[1], 6), "gw.example:443?c00kie");
    EXPECT_EQ(TextAt(got[2], 6), "split-6");
    EXPECT_EQ(TextAt(got[3], 6), "") << "no proxy";
    EXPECT_EQ(Bytes(got[4])[6], 1);
    EXPECT_EQ(Bytes(got[5])[6], 1);
    EXPECT_EQ(LoadLittleEndian32(Bytes(got[6]) + 6), 1u);
    EXPECT_EQ(TextAt(got[7], 6), kXmlPath);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Bytes(got[8])[6 + i], 0xA0 + i) << i;
    // The twenty fingerprint bytes fill offsets 6 to 25, so 26 is the first one behind them and
    // has to stay zero.
    EXPECT_EQ(Bytes(got[8])[26], 0);
    EXPECT_EQ(LoadLittleEndian32(Bytes(got[9]) + 6), 7u);
    // Unlike in the setters, the numbers here start at 8, as little-endian 32-bit values at 8, 12
    // and 16. The user name follows at 24 and the gateway's address at 152.
    const uint8_t* connect = Bytes(got[10]);
    EXPECT_EQ(LoadLittleEndian32(connect + 8), 1u) << "exclusive routing";
    EXPECT_EQ(LoadLittleEndian32(connect + 12), 0u) << "no tunnel log level set";
    EXPECT_EQ(LoadLittleEndian32(connect + 16), 3u) << "the option bits";
    EXPECT_EQ(TextAt(got[10], 24), "carol");
    const uint8_t address[4] = {10, 1, 2, 3};
    EXPECT_EQ(std::memcmp(connect + 152, address, 4), 0);
    // An IPv4 gateway fills 152 to 155. Everything behind it up to the end of the request must be
    // zero, which shows that no IPv6 address and no leftover memory is sent. The assertion stops
    // at the first wrong byte instead of reporting hundreds.
    for (size_t i = 156; i < kSslvpnRequestSize; ++i) ASSERT_EQ(connect[i], 0) << i;

    // 98 is the code for the tunnel being up and comes last. The tests in which the connect is
    // refused or the status read fails see the same list without it.
    EXPECT_EQ(engine.StatusCodes(), (std::vector<DWORD>{90, 91, 95, 98}));
    EXPECT_EQ(engine.m_vpnStatus.bConnectionUp, 1u);
    ULONGLONG first = 0, second = 0;
    engine.GetTraffic(first, second);
    EXPECT_EQ(first, 4000000000ull) << "the service's raw counters of the moment, not 0";
    EXPECT_EQ(second, 77ull);
}

TEST_F(Handover, WithAProxySendsItsTextAndTheLogonOrAnEmptyLogon) {
    struct Case {
        const char* name;
        const char16_t* password;
        const char* logon;
    };
    // Both cases run on the same engine, so the second also shows that the first one's password is
    // not carried over. A user name without a password gives an empty logon, but the request is
    // still sent: the count stays at 13, one more than without a proxy, with code 10 right after
    // the proxy's 9.
    for (const Case& c : {Case{"both parts", u"s3cret", "pu:s3cret"}, Case{"no password", u"", ""}}) {
        SCOPED_TRACE(c.name);
        engine.m_strProxyServer = u"proxy.example:8080";
        engine.m_strProxyUser = u"pu";
        engine.m_strProxyPass = c.password;
        int error = 0;
        _STATUS status{};
        ASSERT_EQ(HandOver(error, status), 1) << error;
        const std::vector<peers::TunnelRequest> got = Sent(13);
        EXPECT_EQ(CodesOf(got), (std::vector<uint16_t>{12, 0, 8, 9, 10, 21, 22, 23, 24, 30, 11, 4, 1}));
        EXPECT_EQ(Find(got, kSslvpnSetProxyInfo).decoded.text, "proxy.example:8080");
        EXPECT_EQ(Find(got, kSslvpnSetProxyLogonInfo).decoded.text, c.logon);
    }
}

TEST_F(Handover, EachFailingRequestEndsItWithItsCode) {
    struct Case {
        const char* name;
        uint16_t code;
        int error;
        bool proxy;
    };
    // The proxy request is in the table twice because its error depends on the setting: -103 if a
    // proxy was to be set, -113 if the request was to say that there is none.
    const Case cases[] = {
        {"server", kSslvpnSetServer, -101, false},      {"split tunnel", kSslvpnSetSplitTunnelInfo, -102, false},
        {"proxy", kSslvpnSetProxyInfo, -103, true},     {"no proxy", kSslvpnSetProxyInfo, -113, false},
        {"version", kSslvpnSetVersion, -104, false},    {"connect", kSslvpnConnect, -105, false},
        {"status read", kSslvpnGetStatus, -106, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, since the engine is shared and the proxy of an earlier case would
        // otherwise turn the expected -113 into -103.
        engine.m_strProxyServer = c.proxy ? u"proxy.example:8080" : u"";
        // The request and the agent's one retry on a reopened pipe both lose their reply.
        Say("fail-code " + std::to_string(c.code) + " break 2");
        int error = 0;
        _STATUS status{};
        EXPECT_EQ(HandOver(error, status), 0);
        EXPECT_EQ(error, c.error);
        // Asks for no minimum, because the number of requests before the failure differs from case
        // to case. Taking them all here also keeps them out of the next case's result.
        std::vector<peers::TunnelRequest> got = service.Dump(0);
        seen_ += got.size();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().decoded.code, c.code) << "nothing is sent after the failed request";
    }
}

// The double answers the connect with result codes 7 and 3. The record must reach the caller's
// status as well as the engine's own m_vpnStatus, and the error is -199, unlike the -105 of a
// connect whose reply is lost.
TEST_F(Handover, ARefusedConnectHandsTheRecordToTheCaller) {
    Say("rcode 7 3");
    int error = 0;
    _STATUS status{};
    EXPECT_EQ(HandOver(error, status), 0);
    EXPECT_EQ(error, -199);
    EXPECT_EQ(status.Rcode, 7u);
    EXPECT_EQ(status.Hcode, 3u);
    EXPECT_EQ(engine.m_vpnStatus.Rcode, 7u);
    // Eleven is the full hand-over of twelve without the closing status read, so the connect has
    // to be the last one.
    EXPECT_EQ(CodesOf(Sent(11)).back(), kSslvpnConnect) << "no status read after a refusal";
    EXPECT_EQ(engine.StatusCodes(), (std::vector<DWORD>{90, 91, 95}));
}

// Here the connect itself is accepted and the trouble shows at the status read that follows. The
// engine then has to take the tunnel down again, so more requests come than the usual twelve. The
// test looks for the disconnect among them without fixing its place.
TEST_F(Handover, AProxyLogonRequestWithoutAnAnswerIsAFailureNotAConnection) {
    Say("proxy-logon 1");
    int error = 0;
    _STATUS status{};
    EXPECT_EQ(HandOver(error, status), 0) << "the status read took the tunnel down";
    EXPECT_EQ(error, -107);
    const std::vector<uint16_t> codes = CodesOf(Sent(15));
    EXPECT_NE(std::find(codes.begin(), codes.end(), kSslvpnDisconnect), codes.end());
    EXPECT_EQ(engine.m_bConnected, 0);
    EXPECT_EQ(engine.StatusCodes(), (std::vector<DWORD>{90, 91, 95})) << "never the tunnel-up code";
}

// Runs without the fixture, so there is no double and InitKesvaSslvpn is not called. The first
// call lacks both the server text and the agent and still reports -1, which shows that the
// arguments are checked before the agent.
TEST(HandoverArguments, AMissingTextOrAgentFailsBeforeAnyRequest) {
    RecordingEngine engine;
    BYTE fingerprint[20] = {};
    int error = 0;
    _STATUS status{};
    EXPECT_EQ(engine.ConnectKesvaSslvpn(u"n", nullptr, fingerprint, u"u", u"s", "", 1, 0, 2, error, status), 0);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(engine.ConnectKesvaSslvpn(u"n", u"s", fingerprint, u"u", u"s", "", 1, 0, 2, error, status), 0);
    EXPECT_EQ(error, -2) << "no agent before the tunnel service's client is up";
    EXPECT_EQ(engine.ReconnectKesvaSslvpn(error, status), 0);
    EXPECT_EQ(error, -2);
}

TEST_F(Handover, AReconnectCarriesTheReconnectBitUntilTheNextHandOver) {
    int error = 0;
    _STATUS status{};
    ASSERT_EQ(HandOver(error, status), 1);
    Sent(12);
    // Changed after the hand-over, so the totals read below can only match if the reconnect takes
    // a new baseline.
    Say("counters 500 600");
    ASSERT_EQ(engine.ReconnectKesvaSslvpn(error, status), 1);
    EXPECT_EQ(error, 0);
    // A reconnect sends two requests in place of twelve: the settings are not sent again and no
    // status read follows the connect.
    std::vector<peers::TunnelRequest> got = Sent(2);
    EXPECT_EQ(CodesOf(got), (std::vector<uint16_t>{kSslvpnSetConnectEventStart, kSslvpnConnect}));
    EXPECT_EQ(LoadLittleEndian32(Bytes(got.back()) + 16), 3u | kSslvpnReconnectWithoutLoginFlag);
    EXPECT_EQ(got.back().decoded.username, "carol") << "the settings of the hand-over are reused";
    ULONGLONG first = 0, second = 0;
    engine.GetTraffic(first, second);
    EXPECT_EQ(first, 500ull) << "the accounting starts again at the service's counters";
    EXPECT_EQ(second, 600ull);

    ASSERT_EQ(HandOver(error, status), 1);
    // The option bits must be exactly 3 again. A reconnect bit left over from the call before
    // would make the number larger.
    EXPECT_EQ(LoadLittleEndian32(Bytes(Find(Sent(12), kSslvpnConnect)) + 16), 3u);
}

TEST_F(Handover, TheHostsReconnectDisconnectsFirstAndSucceedsQuietly) {
    int error = 0;
    _STATUS status{};
    ASSERT_EQ(HandOver(error, status), 1);
    Sent(12);
    standin::utilsdll::ClearNotices();
    EXPECT_EQ(engine.OnReconnectWithoutAuthentication(), 1);
    // The total is seen_ plus four, yet the result begins behind the twelve requests already
    // taken, so its first code is the first of the reconnect. Only the first and the last two are
    // fixed; what lies between is left open.
    const std::vector<uint16_t> codes = CodesOf(service.Dump(seen_ + 4));
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), kSslvpnDisconnect);
    EXPECT_EQ(std::vector<uint16_t>(codes.end() - 2, codes.end()),
              (std::vector<uint16_t>{kSslvpnSetConnectEventStart, kSslvpnConnect}));
    EXPECT_TRUE(standin::utilsdll::Alerts().empty());
}

TEST_F(Handover, AFailedReconnectTellsTheUserAndSignalsConnectFailed) {
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    // The double has to stand in the session of this process, since the engine's boxes are
    // expected to arrive there.
    peers::TrayDouble tray(session);
    ASSERT_TRUE(tray.Start());
    engine.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);  // boxes go to the tray
    // An auto-reset event, initially not signalled: each successful wait below uses up the signal,
    // so every failure has to signal anew. The handle stays open to the end because the named
    // event would vanish with its last handle.
    HANDLE failed = CreateEventW(nullptr, FALSE, FALSE, kConnectFailedEvent);
    ASSERT_NE(failed, nullptr);
    int error = 0;
    _STATUS status{};
    ASSERT_EQ(HandOver(error, status), 1);
    Sent(12);

    struct Case {
        const char* name;
        std::string command;
        std::u16string shown;
    };
    // The number at the end of the text is the hand-over's error lowered by 20000: -199 becomes
    // -20199 and -105 becomes -20105. A refusal also shows the service's two result codes, a lost
    // connect has none to show.
    const Case cases[] = {
        {"refused", "rcode 7 3",
         u"An abnormal condition is detected.\nYou need to reboot your PC to fix this issue.\n(Rcode=7, Hcode=3) "
         u"(-20199)"},
        {"connect lost", "fail-code 4 break 2",
         u"Unable to establish the VPN connection. The VPN server may be unreachable. (-20105)"},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the refusal of the case before. Otherwise "connect lost" would start with a
        // double that still answers with 7 and 3.
        Say("rcode 0 0");
        Say(c.command);
        standin::utilsdll::ClearNotices();
        // A leftover text from earlier, so that the comparison with the shown text fails if the
        // engine displays the old one.
        engine.m_strLastErrorText = u"an earlier failure's text";
        engine.m_bNoAutoReconnect = 1;
        engine.m_bWebSessionActive = 1;
        EXPECT_EQ(engine.OnReconnectWithoutAuthentication(), 0);
        const std::vector<standin::utilsdll::Notice> alerts = standin::utilsdll::Alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].kind, 16);
        EXPECT_EQ(alerts[0].text, c.shown);
        // The tray counts its boxes over the whole test, so the number to wait for rises with each
        // case. The wait is needed because the box may arrive after the engine's call has
        // returned.
        ASSERT_TRUE(tray.WaitForBoxes(++boxes));
        EXPECT_EQ(tray.Boxes().back().caption, u"Warning");
        EXPECT_EQ(tray.Boxes().back().text, c.shown);
        // A time-out of 0 does not wait, so the event must already be signalled when
        // OnReconnectWithoutAuthentication returns.
        EXPECT_EQ(WaitForSingleObject(failed, 0), WAIT_OBJECT_0);
        EXPECT_EQ(engine.m_bWebSessionActive, 0);
        EXPECT_EQ(engine.m_bNoAutoReconnect, 1) << "left as it was";
    }

    // Without the no-reconnect flag the failure is not shown, and still signalled.
    Say("rcode 7 3");
    standin::utilsdll::ClearNotices();
    engine.m_bNoAutoReconnect = 0;
    EXPECT_EQ(engine.OnReconnectWithoutAuthentication(), 0);
    EXPECT_TRUE(standin::utilsdll::Alerts().empty());
    EXPECT_EQ(WaitForSingleObject(failed, 0), WAIT_OBJECT_0);
    CloseHandle(failed);
}

TEST(HandoverAddress, TheGatewaysFamilyChoosesTheSlotOfTheAddressBlock) {
    struct Case {
        const char* name;
        std::function<void(sockaddr_storage&)> set;
        std::vector<uint8_t> at0;
        std::vector<uint8_t> at16;
    };
    const std::vector<uint8_t> none4(4, 0), none16(16, 0);
    // Becomes 2001::9. The bytes that are not zero sit at both ends, so a copy that is cut short
    // or shifted is noticed.
    std::vector<uint8_t> v6(16, 0);
    v6[0] = 0x20;
    v6[1] = 0x01;
    v6[15] = 0x09;
    const Case cases[] = {
        {"IPv4",
         [](sockaddr_storage& a) {
             auto* in = reinterpret_cast<sockaddr_in*>(&a);
             in->sin_family = AF_INET;
             in->sin_addr.s_addr = htonl(0xC0A80001);
         },
         {192, 168, 0, 1}, none16},
        {"IPv6",
         [&](sockaddr_storage& a) {
             auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
             in6->sin6_family = AF_INET6;
             std::memcpy(&in6->sin6_addr, v6.data(), 16);
         },
         none4, v6},
        {"another family",
         [](sockaddr_storage& a) {
             // Fills the 30 bytes behind the two-byte family, where the IPv4 and the IPv6 address
             // would lie. If the engine copied an address without looking at the family, 0x5A
             // would appear in the block.
             a.ss_family = AF_UNIX;
             std::memset(reinterpret_cast<char*>(&a) + 2, 0x5A, 30);
         },
         none4, none16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        c.set(engine.m_remoteAddr);
        SSL_VPN_IPADDR_INFO info{};
        engine.DoResolveSslvpnIpAddrInfo(&info);
        // The block is read as raw bytes because its layout is what counts: IPv4 at 0 to 3, IPv6
        // at 16 to 31, and zeros at 4 to 15 and 32 to 63.
        const uint8_t* block = reinterpret_cast<const uint8_t*>(&info);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 4), c.at0);
        EXPECT_EQ(std::vector<uint8_t>(block + 16, block + 32), c.at16);
        EXPECT_TRUE(std::all_of(block + 4, block + 16, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(block + 32, block + 64, [](uint8_t b) { return b == 0; }));
        // There is nothing to compare; the call has to return without writing through the null
        // pointer.
        engine.DoResolveSslvpnIpAddrInfo(nullptr);
    }
}

TEST(BoundedUtf8, CutsBetweenWholeCodePointsToFitLimitMinusOneBytes) {
    struct Case {
        const char* name;
        std::u16string text;
        int limit;
        std::string expected;
    };
    const std::u16string emoji = u"\U0001F600";  // a surrogate pair, four UTF-8 bytes
    // The limit includes the terminator. "ab" and the emoji take 2 + 4 = 6 bytes, so a limit of 6
    // leaves room for 5 and drops the whole pair, while 7 is just enough. A limit of 0 or below
    // means no bound, and 1 leaves an empty text. An unpaired surrogate becomes U+FFFD, the bytes
    // EF BF BD.
    const Case cases[] = {
        {"300 ASCII in 260", std::u16string(300, u'a'), 260, std::string(259, 'a')},
        {"130 three-byte in 260", std::u16string(130, u'\u0915'), 260,
         standin::Utf16ToUtf8(std::u16string(86, u'\u0915'))},
        {"a pair that does not fit goes whole", u"ab" + emoji, 6, "ab"},
        {"a pair that fits", u"ab" + emoji, 7, "ab\xF0\x9F\x98\x80"},
        {"no bound", u"ab" + emoji, 0, "ab\xF0\x9F\x98\x80"},
        {"a negative bound", u"abc", -3, "abc"},
        {"room for the terminator only", u"abc", 1, ""},
        {"empty", u"", 260, ""},
        {"an unpaired surrogate", std::u16string(1, u'\xD800') + u"z", 10, "\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tessolink::session::WideToUtf8Bounded(c.text, c.limit), c.expected);
        // The second overload writes into a buffer and must cut in the same way. Its size counts
        // the terminator, so "ab" gives 3 and an empty text gives 1.
        HeapByteBuffer buffer;
        const char* copy = tessolink::session::WideToUtf8Bounded(buffer, c.text, c.limit);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::string(copy), c.expected);
        EXPECT_EQ(buffer.size, static_cast<int>(c.expected.size()) + 1);
    }
}

}  // namespace
