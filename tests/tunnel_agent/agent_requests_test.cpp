// Every request the agent sends, as the in-process double decodes it, and the bytes at their offsets.
#include <cstring>
#include <functional>

#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

using peers::PayloadKind;

// `kind` selects which expectation applies: `text` for texts, `value` for both 32-bit numbers and
// flag bytes. The fingerprint is compared with its own constant, and the other kinds carry nothing
// to compare.
struct RequestCase {
    const char* name;
    std::function<int(CSslvpnAgent&, _STATUS*)> send;
    uint16_t code;
    PayloadKind kind;
    std::string text;
    uint32_t value;
};

const unsigned char kFingerprint[20] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xAB};

// Cleanup must stay last, since it closes the agent and each later request would be refused.
// Connect, the connection name and the lockdown are left to other tests: the name request has no
// reply to match, and the lockdown call takes no status record.
std::vector<RequestCase> Cases() {
    return {
        {"server", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnServer("tun gw.example:443?COOKIE", s); },
         0, PayloadKind::Text, "tun gw.example:443?COOKIE", 0},
        {"status", [](CSslvpnAgent& a, _STATUS* s) { return a.GetSslvpnStatus(s); }, 1, PayloadKind::None, "", 0},
        {"disconnect", [](CSslvpnAgent& a, _STATUS* s) { return a.DisconnectSslvpn(s); }, 5, PayloadKind::None, "", 0},
        {"split", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnSplitTunnelInfo("10.0.0.0/8", s); }, 8,
         PayloadKind::Text, "10.0.0.0/8", 0},
        {"proxy", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnProxyInfo("proxy:3128", s); }, 9,
         PayloadKind::Text, "proxy:3128", 0},
        {"proxy logon", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnProxyLogonInfo("pu:pp", s); }, 10,
         PayloadKind::Text, "pu:pp", 0},
        {"version", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnVersion(0x01020304u, s); }, 11,
         PayloadKind::U32, "", 0x01020304u},
        {"credential", [](CSslvpnAgent& a, _STATUS* s) { return a.SaveSslvpnProxyLogonCredential("p,AA,BB", s); },
         14, PayloadKind::Text, "p,AA,BB", 0},
        {"event start", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnConnectEventStart(s); }, 15,
         PayloadKind::None, "", 0},
        {"sort", [](CSslvpnAgent& a, _STATUS* s) { return a.SortSslvpnRedundantServers("a.example;b.example", s); },
         20, PayloadKind::Text, "a.example;b.example", 0},
        {"uid", [](CSslvpnAgent& a, _STATUS* s) { return a.SetNeedUIDFlag(2, s); }, 21, PayloadKind::Byte, "", 1},
        {"qorsn", [](CSslvpnAgent& a, _STATUS* s) { return a.SetNeedQORSNFlag(0, s); }, 22, PayloadKind::Byte, "", 0},
        {"dual stack", [](CSslvpnAgent& a, _STATUS* s) { return a.SetDualStack(3, s); }, 23, PayloadKind::U32, "", 3},
        {"xml", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnXML("C:\\Users\\u\\kesvasslvpn_xml.txt", s); },
         24, PayloadKind::Text, "C:\\Users\\u\\kesvasslvpn_xml.txt", 0},
        {"resolve", [](CSslvpnAgent& a, _STATUS* s) { return a.ResolveFQDN("gw.example", s); }, 26,
         PayloadKind::Text, "gw.example", 0},
        {"remove fqdn", [](CSslvpnAgent& a, _STATUS* s) { return a.RemoveFQDNFromHosts(s); }, 27,
         PayloadKind::None, "", 0},
        {"resolve v4", [](CSslvpnAgent& a, _STATUS* s) { return a.ResolveFQDNIPv4Only("gw4.example", s); }, 28,
         PayloadKind::Text, "gw4.example", 0},
        {"fingerprint", [](CSslvpnAgent& a, _STATUS* s) { return a.SetSslvpnServerCertFingerprint(kFingerprint, s); },
         30, PayloadKind::Fingerprint, "", 0},
        {"cleanup", [](CSslvpnAgent& a, _STATUS* s) { return a.CleanupSslvpn(s); }, 6, PayloadKind::None, "", 0},
    };
}

TEST_F(InProcessAgentTest, EveryRequestArrivesDecodedAndItsReplyIsItsOwn) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    for (const RequestCase& c : Cases()) {
        _STATUS status{};
        ASSERT_EQ(c.send(agent, &status), 1) << c.name;
        const peers::TunnelRequest last = Last();
        EXPECT_EQ(last.decoded.code, c.code) << c.name;
        EXPECT_EQ(last.decoded.kind, c.kind) << c.name;
        EXPECT_EQ(StatusCode(status), c.code) << c.name;
        // The code alone could match by chance with an older reply; the sequence number ties the
        // reply to this very request.
        EXPECT_EQ(StatusSequence(status), last.sequence) << c.name;
        if (c.kind == PayloadKind::Text) {
            EXPECT_EQ(last.decoded.text, c.text) << c.name;
        }
        if (c.kind == PayloadKind::U32) {
            EXPECT_EQ(last.decoded.value, c.value) << c.name;
        }
        if (c.kind == PayloadKind::Byte) {
            EXPECT_EQ(last.decoded.flag, c.value) << c.name;
        }
        if (c.kind == PayloadKind::Fingerprint) {
            EXPECT_EQ(std::memcmp(last.decoded.fingerprint.data(), kFingerprint, 20), 0);
            for (size_t i = 26; i < kSslvpnRequestSize; ++i) ASSERT_EQ(last.bytes.bytes[i], 0) << i;
        }
    }
    // All the requests used the first connection. A second one would mean that some request had
    // failed and was quietly retried.
    EXPECT_EQ(service.Connections(), 1u);
}

TEST_F(InProcessAgentTest, ConnectCarriesRoutingLevelOptionsUserAndAddressAtTheirOffsets) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    SSL_VPN_IPADDR_INFO address{};
    address.abIpv4[0] = 203;
    address.abIpv4[3] = 7;
    address.abIpv6[0] = 0x20;
    // The setters up to the loop send nothing; they fill in the record that each ConnectSslvpn
    // below sends again, so only the log level changes from one round to the next.
    agent.SetSslvpnExclusiveRouting(1);
    agent.SetSslvpnConnOptionsFlagBits(0x10);
    agent.SetSslvpnConnOptionsFlagBitsWithReconnectFlag();
    agent.SetSslvpnUsername("alice@example");
    agent.SetSslvpnIpAddrInfo(&address);
    struct Level {
        int set;
        uint32_t sent;
    };
    // The level goes out as level + 1 in 32 bits: -1 becomes 0, 5 becomes 6, and -7 becomes -6,
    // which is 0xFFFFFFFA.
    for (const Level level : {Level{-1, 0}, Level{0, 1}, Level{5, 6}, Level{-2, 0xFFFFFFFFu},
                              Level{-7, 0xFFFFFFFAu}}) {
        agent.SetSslvpnLogLevel(level.set);
        ASSERT_EQ(agent.ConnectSslvpn(nullptr), 1);
        const peers::TunnelRequest last = Last();
        const uint8_t* bytes = last.bytes.bytes;
        EXPECT_EQ(tessolink::tunnel::LoadLittleEndian32(bytes + 8), 1u);
        EXPECT_EQ(tessolink::tunnel::LoadLittleEndian32(bytes + 12), level.sent) << level.set;
        // The bits add up instead of replacing each other: 0x10 from the first setter and 0x08
        // from the reconnect flag give 0x18.
        EXPECT_EQ(tessolink::tunnel::LoadLittleEndian32(bytes + 16), 0x18u);
        EXPECT_EQ(tessolink::tunnel::LoadLittleEndian32(bytes + 20), 0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 24), "alice@example");
        EXPECT_EQ(std::memcmp(bytes + 152, &address, sizeof address), 0);
        // The address begins at 152 and the connect data ends at 216, so the rest of the request
        // must be zero.
        for (size_t i = 216; i < kSslvpnRequestSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
    // Null clears a field instead of keeping the old value. Bytes 24 to 151 hold the user name and
    // 152 to 215 the address, so the loop below covers both.
    agent.SetSslvpnIpAddrInfo(nullptr);
    agent.SetSslvpnUsername(nullptr);
    ASSERT_EQ(agent.ConnectSslvpn(nullptr), 1);
    const peers::TunnelRequest last = Last();
    const uint8_t* bytes = last.bytes.bytes;
    for (size_t i = 24; i < 216; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(InProcessAgentTest, ScalarPayloadsSitAtTheirOffsets) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    ASSERT_EQ(agent.SetSslvpnVersion(0xA1B2C3D4u, nullptr), 1);
    // Numbers travel with the low byte first, so 0xA1B2C3D4 starts with 0xD4. The zero at offset
    // 10 shows that nothing follows the four bytes.
    const uint8_t version[] = {0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::memcmp(Last().bytes.bytes + 6, version, 4), 0);
    EXPECT_EQ(Last().bytes.bytes[10], 0);

    ASSERT_EQ(agent.SetNeedUIDFlag(2, nullptr), 1);
    // Any nonzero flag is sent as 1, here from a 2, in a single byte.
    EXPECT_EQ(Last().bytes.bytes[6], 1);
    EXPECT_EQ(Last().bytes.bytes[7], 0);

    ASSERT_EQ(agent.SetSslvpnNetworkLockdown(-2, 7), 1);
    EXPECT_EQ(Last().decoded.code, kSslvpnSetNetworkLockdown);
    // Both numbers keep their sign bits: -2 is sent as 0xFFFFFFFE. Bytes 6 and 7 are a gap before
    // the first number, so the zero at 6 guards against the value being written straight behind
    // the code.
    EXPECT_EQ(tessolink::tunnel::LoadLittleEndian32(Last().bytes.bytes + 8), 0xFFFFFFFEu);
    EXPECT_EQ(tessolink::tunnel::LoadLittleEndian32(Last().bytes.bytes + 12), 7u);
    EXPECT_EQ(Last().bytes.bytes[6], 0);

    ASSERT_EQ(agent.SetSslvpnServer("srv", nullptr), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(Last().bytes.bytes + 6), "srv");
}

TEST_F(InProcessAgentTest, TextsAreCutToTheirFieldLessOne) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    struct TextCase {
        std::function<int(CSslvpnAgent&, const char*)> set;
        // The size of the field in the request, including the terminating zero.
        size_t field;
    };
    const std::vector<TextCase> cases = {
        {[](CSslvpnAgent& a, const char* t) { return a.SetSslvpnServer(t, nullptr); }, 4096},
        {[](CSslvpnAgent& a, const char* t) { return a.SetSslvpnXML(t, nullptr); }, 4096},
        {[](CSslvpnAgent& a, const char* t) { return a.SetSslvpnProxyInfo(t, nullptr); }, 512},
        {[](CSslvpnAgent& a, const char* t) { return a.SetSslvpnProxyLogonInfo(t, nullptr); }, 128},
        {[](CSslvpnAgent& a, const char* t) { return a.SaveSslvpnProxyLogonCredential(t, nullptr); }, 2048},
        {[](CSslvpnAgent& a, const char* t) { return a.SetSslvpnConnectionName(t, nullptr); }, 260},
        {[](CSslvpnAgent& a, const char* t) { return a.ResolveFQDN(t, nullptr); }, 256},
        {[](CSslvpnAgent& a, const char* t) {
             // The user name has no request of its own, so its cut can only be seen in the connect
             // record that follows.
             a.SetSslvpnUsername(t);
             return a.ConnectSslvpn(nullptr);
         },
         128},
    };
    size_t expected = 0;
    for (const TextCase& c : cases) {
        // Lengths on both sides of the limit. For a field of 128 the texts of 126, 127, 128 and
        // 129 characters arrive with 126, 127, 127 and 127, as one byte is kept for the
        // terminator.
        for (size_t length : {c.field - 2, c.field - 1, c.field, c.field + 1}) {
            const std::string text(length, 'q');
            ASSERT_EQ(c.set(agent, text.c_str()), 1);
            // code 12 has no reply; a status query after it shows the double has read it
            ASSERT_EQ(agent.GetSslvpnStatus(nullptr), 1);
            ++expected;
            std::vector<peers::TunnelRequest> all = service.Requests();
            // The last request is the status query, so the text under test is the one before it.
            const peers::TunnelRequest& sent = all[all.size() - 2];
            const std::string& got = sent.decoded.kind == PayloadKind::Connect ? sent.decoded.username : sent.decoded.text;
            EXPECT_EQ(got.size(), std::min(length, c.field - 1)) << c.field << " " << length;
        }
    }
    EXPECT_GT(expected, 0u);
}

TEST_F(InProcessAgentTest, CodeTwelveReadsNothingZeroesTheRecordAndIsEchoed) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    _STATUS status;
    // Filled with a pattern, so that an all-zero record afterwards shows the agent cleared it and
    // did not just leave it alone.
    std::memset(&status, 0x5A, sizeof status);
    ASSERT_EQ(agent.SetSslvpnConnectionName("Office VPN \xC3\xA9", &status), 1);
    const _STATUS zero{};
    EXPECT_EQ(std::memcmp(&status, &zero, sizeof status), 0);
    // Code 12 leaves no reply in the pipe, so this status must match its own request. The name
    // comes back byte for byte, including the two bytes of its UTF-8 letter.
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    const peers::TunnelRequest last = Last();
    EXPECT_EQ(last.decoded.code, kSslvpnGetStatus);
    EXPECT_EQ(StatusSequence(status), last.sequence);
    EXPECT_STREQ(status.szConnectionName, "Office VPN \xC3\xA9");
}

TEST_F(InProcessAgentTest, ReplyIsReadAlsoWithoutAStatusSoTheNextReplyIsItsOwn) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    ASSERT_EQ(agent.DisconnectSslvpn(nullptr), 1);
    ASSERT_EQ(agent.SetSslvpnServer("x", nullptr), 1);
    _STATUS status{};
    ASSERT_EQ(agent.GetSslvpnStatus(&status), 1);
    EXPECT_EQ(StatusCode(status), kSslvpnGetStatus);
    // Disconnect was 1, the server 2 and this query 3. If the agent skipped reading a reply
    // because the caller passed no record, this status would be the disconnect's, with sequence 1.
    EXPECT_EQ(StatusSequence(status), 3u);
}

TEST_F(InProcessAgentTest, NullXmlAndNullFingerprintSendNothing) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    // Null is refused with 0 before anything is written. Most other texts are not tested this way;
    // a null user name, for one, is accepted and clears the field.
    EXPECT_EQ(agent.SetSslvpnXML(nullptr, nullptr), 0);
    EXPECT_EQ(agent.SetSslvpnServerCertFingerprint(nullptr, nullptr), 0);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(InProcessAgentTest, FingerprintIsLoggedInUpperCaseHex) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    ASSERT_EQ(agent.SetSslvpnServerCertFingerprint(kFingerprint, nullptr), 1);
    // The setter and the sending step log the fingerprint separately, once each. Twenty bytes make
    // forty digits, with leading zeros kept, as in 01 and 0F.
    EXPECT_EQ(TraceCount("SslvpnAgent: SetSslvpnServerCertFingerprint copying fingerprint "
                         "DEADBEEF0102030405060708090A0B0C0D0E0FAB"),
              1u);
    EXPECT_EQ(TraceCount("SslvpnAgent: DoSendSslvpnReq copying fingerprint: DEADBEEF0102030405060708090A0B0C0D0E0FAB"),
              1u);
}

TEST_F(InProcessAgentTest, SortedServerListReplacesTheConnectionName) {
    ProbeAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    ASSERT_EQ(agent.SetSslvpnConnectionName("Office", nullptr), 1);
    ASSERT_EQ(agent.SortSslvpnRedundantServers("a.example;b.example", nullptr), 1);
    // Resends the connection name without setting it again, so what arrives is whatever the agent
    // holds in that place. Sorting has put its server list there, so "Office" is gone and a caller
    // who still needs the name must set it again afterwards.
    ASSERT_EQ(agent.SendSslvpnReq(kSslvpnSetConnectionName, nullptr), 1);
    // Code 12 has no reply, so this query makes sure the double has read it before the requests
    // are looked at.
    ASSERT_EQ(agent.GetSslvpnStatus(nullptr), 1);
    std::vector<peers::TunnelRequest> all = service.Requests();
    EXPECT_EQ(all[all.size() - 2].decoded.text, "a.example;b.example");
}

TEST_F(InProcessAgentTest, PrepareToConnectEmptiesTheSessionAndKeepsTheRest) {
    ProbeAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    // Each field gets a value first, so an empty one after PrepareToConnect was emptied by that
    // call and was not just never set.
    agent.SetSslvpnServer("srv?cookie", nullptr);
    agent.SetSslvpnProxyLogonInfo("u:p", nullptr);
    agent.SetSslvpnXML("C:\\x.txt", nullptr);
    agent.SetSslvpnVersion(9, nullptr);
    agent.SetSslvpnUsername("bob");
    agent.SetSslvpnExclusiveRouting(1);
    agent.PrepareToConnect();
    // Counted after PrepareToConnect, so the five requests below sit at `before` to `before + 4`,
    // in the order of the list.
    const size_t before = service.Requests().size();
    // SendSslvpnReq sends the records as the agent holds them now, without a setter filling them
    // in first, which makes the inner state visible on the service's side.
    for (uint16_t code : {kSslvpnSetServer, kSslvpnSetProxyLogonInfo, kSslvpnConnect, kSslvpnSetXml, kSslvpnSetVersion}) {
        ASSERT_EQ(agent.SendSslvpnReq(code, nullptr), 1);
    }
    std::vector<peers::TunnelRequest> all = service.Requests();
    ASSERT_EQ(all.size(), before + 5);
    EXPECT_EQ(all[before].decoded.text, "");
    EXPECT_EQ(all[before + 1].decoded.text, "");
    EXPECT_EQ(all[before + 2].decoded.username, "");
    // The session's data is gone: server, proxy logon, user name and routing. The XML path and the
    // version below survive, so they need not be set again for the next connection.
    EXPECT_EQ(all[before + 2].decoded.connect.dwExclusiveRouting, 0u);
    EXPECT_EQ(all[before + 3].decoded.text, "C:\\x.txt");
    EXPECT_EQ(all[before + 4].decoded.value, 9u);
}

}  // namespace
}  // namespace agenttest
