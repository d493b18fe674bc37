// The engine's extra headers as the gateway double receives them: which are sent, their values and
// order, the serial number's sources in the registry, and a refused value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tessolink/config/registry_layout.h"
#include "platform/suite/utilsdll/ids.h"
#include "platform/win32/computer_name.h"
#include "tests/options/options_fixture.h"
#include "tests/session/support/recording_engine.h"
#include "tests/winhttp/gateway_fixture.h"

namespace {

namespace layout = tessolink::config::layout;
using options_fixture::ActAs;
using options_fixture::Role;

// The tests put this in front of a serial because a registered serial counts only for the client
// whose GUID precedes it. The zeroed buffer keeps the result terminated even when the call writes
// nothing; the failed check is then recorded, but the test goes on.
std::u16string ClientGuid() {
    char16_t guid[64] = {};
    EXPECT_GT(cfg_get_kesvaclient_guid(guid, 64), 0);
    return guid;
}

class ExtraHeadersGatewayTest : public wintest::GatewayTest {
protected:
    // The base must run first, since gateway_ is used straight after it. Both paths get a page so
    // that a test can send either one.
    void SetUp() override {
        GatewayTest::SetUp();
        gateway_->Reply("/remote/info", wintest::Page("<info/>"));
        gateway_->Reply("/remote/kesvasslvpn_xml", wintest::Page("<xml/>"));
    }

    // Writes as administrator, an identity tied to the local object's lifetime, so the engine runs
    // after it has ended. Values written earlier under the same key stay: a later call may add one
    // value to them.
    void Machine(const char16_t* key, const options_fixture::Values& values) {
        ActAs admin(options_fixture::kAdminSid, Role::Administrator);
        options_fixture::WriteValues(HKEY_LOCAL_MACHINE, key, values);
    }

    // The request engine's order; the results of the first two decide whether the request is sent.
    peers::RecordedRequest Send(const std::u16string& path, bool* sent = nullptr) {
        // The callback captures this by reference and changes it while RunRequest is running, so
        // it may be read only after that call.
        bool added = true;
        wintest::RequestOptions options;
        options.path = path;
        options.beforeSend = [&](HINTERNET request) {
            // Only a result of exactly 1 lets the request go on. The hostname is tried after the
            // serial has succeeded, and only for a path that contains the tunnel-settings page.
            added = engine_.Add_QOR_SN_Header(request) == 1;
            if (added && path.find(u"remote/kesvasslvpn_xml") != std::u16string::npos) {
                added = engine_.Add_Hostname_Header(request) == 1;
            }
            if (!added) {
                WinHttpCloseHandle(request);  // the request engine closes a request whose header failed
                return;
            }
            // These results are ignored on purpose: a refused value costs its own header and the
            // request is still sent.
            engine_.Add_tenant_ID_Header(request);
            engine_.Add_Public_IP_Header(request);
            if (engine_.m_dwVPNType == 4) engine_.Add_Auth_Token(request);
        };
        // The count tells a request that arrived from one that did not. Without it, back() could
        // return the record of an earlier request, or be called on an empty list.
        size_t before = gateway_->RequestCount();
        wintest::RunRequest(connect_, options);
        if (sent != nullptr) *sent = added;
        if (!added || gateway_->RequestCount() == before) return {};
        return gateway_->Requests().back();
    }

    // The double's server keeps headers sorted by name, so what it shows is which were sent, not their order
    // (the order is the one the request engine calls the members in).
    static std::vector<std::string> ExtraNames(const peers::RecordedRequest& request) {
        std::vector<std::string> names;
        for (const auto& [name, value] : request.headers) {
            // The comparison is exact, case included, and names outside this list are dropped, so
            // headers that WinHTTP adds itself do not disturb the expected lists.
            for (const char* extra : {"KSV_QOR_SN", "KSV_HOSTNAME", "QORSN_tenant", "KSV_PUBLIC_IP", "Authorization"}) {
                if (name == extra) names.push_back(name);
            }
        }
        return names;
    }

    // GoogleTest builds a new fixture for each test, so flags, VPN type and error codes do not
    // carry over between tests.
    sessiontest::RecordingEngine engine_;
};

TEST_F(ExtraHeadersGatewayTest, EveryHeaderInItsOrderWithItsValue) {
    // The serial is stored as GUID, ";" and serial, and only the part after the ";" is sent. The
    // tenant is stored as "lm:tenant-9" but must arrive as "tenant-9".
    Machine(layout::kEsnacKey, {{layout::kKvgSerialNumber, ClientGuid() + u";QOR-0042"},
                                {layout::kTenantId, u"lm:tenant-9"}});
    Machine(layout::kUpdateKey, {{layout::kPublicIp, u"203.0.113.7"}});
    {
        ActAs admin(options_fixture::kAdminSid, Role::Administrator);
        // The name holds a non-ASCII letter and a space to exercise the encoding: U+00DC is C3 9C
        // in UTF-8 and becomes "%C3%9C", and the space becomes "%20".
        options_fixture::WriteValues(HKEY_LOCAL_MACHINE, standin::kComputerNameKey,
                                     {{standin::kComputerNameValue, u"B\u00DCRO 7"}});
    }
    // Bit 0x100 asks for the serial and tenant headers; type 4 makes Send add the token.
    engine_.m_infoXml.m_dwFlags = 0x100;
    engine_.m_dwVPNType = 4;
    engine_.m_strSAMLFormData = u"Bearer eyJ0.e30.sig";

    peers::RecordedRequest tunnel = Send(u"/remote/kesvasslvpn_xml");
    EXPECT_EQ(ExtraNames(tunnel),
              (std::vector<std::string>{"Authorization", "KSV_HOSTNAME", "KSV_PUBLIC_IP", "KSV_QOR_SN", "QORSN_tenant"}));
    EXPECT_EQ(tunnel.Header("KSV_QOR_SN"), "QOR-0042");
    // Sent as "B%C3%9CRO%207"; the double's server hands header values over percent-decoded.
    EXPECT_EQ(tunnel.Header("KSV_HOSTNAME"), "B\xC3\x9CRO 7");
    EXPECT_EQ(tunnel.Header("QORSN_tenant"), "tenant-9") << "a protected value is read as its plaintext";
    EXPECT_EQ(tunnel.Header("KSV_PUBLIC_IP"), "203.0.113.7");
    EXPECT_EQ(tunnel.Header("Authorization"), "Bearer eyJ0.e30.sig");

    peers::RecordedRequest info = Send(u"/remote/info");
    EXPECT_EQ(info.HeaderCount("KSV_HOSTNAME"), 0u) << "only the tunnel-settings request";

    // The registry values are still there, so it is the cleared bit that removes the serial and
    // the tenant. Add_QOR_SN_Header must still return 1 when no serial is needed, or Send would
    // close the request and return an empty record. The public IP depends on neither setting.
    engine_.m_infoXml.m_dwFlags = 0;
    engine_.m_dwVPNType = 0;
    EXPECT_EQ(ExtraNames(Send(u"/remote/info")), std::vector<std::string>{"KSV_PUBLIC_IP"});
}

// First the primary belongs to another GUID and the secondary has no ping server, so neither is
// usable and the request is closed unsent. Then only the ping server is added, and the same
// secondary serial goes out.
TEST_F(ExtraHeadersGatewayTest, SecondarySerialCountsOnlyWithItsPingServer) {
    engine_.m_infoXml.m_dwFlags = 0x100;
    Machine(layout::kEsnacKey, {{layout::kKvgSerialNumber, u"{00000000-0000-0000-0000-000000000000};QOR-OTHER"},
                                {layout::kSecondarySerialNumber, u"QOR-SECOND"}});
    bool sent = true;
    Send(u"/remote/info", &sent);
    EXPECT_EQ(engine_.m_ErrorForGetWeb, -7211) << "another client's serial; a generated one has no QOR";
    EXPECT_EQ(gateway_->RequestCount(), 0u);

    Machine(layout::kEsnacKey, {{layout::kSecondaryPingServer, u"ping.example"}});
    engine_.m_ErrorForGetWeb = 0;
    EXPECT_EQ(Send(u"/remote/info").Header("KSV_QOR_SN"), "QOR-SECOND");
}

// Each value carries its own X-Injected number, so a header that got through would show which
// value it came from. A lone LF must be refused just like CR LF.
TEST_F(ExtraHeadersGatewayTest, ValuesWithLineBreaksAreRefused) {
    engine_.m_infoXml.m_dwFlags = 0x100;
    Machine(layout::kEsnacKey, {{layout::kKvgSerialNumber, ClientGuid() + u";QOR-1"},
                                {layout::kTenantId, u"t\r\nX-Injected: 1"}});
    Machine(layout::kUpdateKey, {{layout::kPublicIp, u"1.2.3.4\nX-Injected: 2"}});
    // Without type 4 Send would not try the token at all, and its absence below would prove
    // nothing.
    engine_.m_dwVPNType = 4;
    engine_.m_strSAMLFormData = u"token\r\nX-Injected: 3";
    peers::RecordedRequest request = Send(u"/remote/info");
    EXPECT_EQ(request.Header("KSV_QOR_SN"), "QOR-1") << "the request goes on without the refused ones";
    EXPECT_EQ(request.HeaderCount("X-Injected"), 0u);
    EXPECT_EQ(request.HeaderCount("QORSN_tenant") + request.HeaderCount("KSV_PUBLIC_IP") +
                  request.HeaderCount("Authorization"),
              0u);

    // A refused serial stops the whole request, so Send would return only an empty record. The
    // member is therefore called directly on a request that is never sent, and the test closes the
    // handle itself.
    Machine(layout::kEsnacKey, {{layout::kKvgSerialNumber, ClientGuid() + u";QOR-1\r\nX-Injected: 4"}});
    HINTERNET req = WinHttpOpenRequest(connect_, u"GET", u"/remote/info", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
    EXPECT_EQ(engine_.Add_QOR_SN_Header(req), 0);
    // Despite its prefix, this member holds the WinHTTP error code, not just true or false.
    EXPECT_EQ(engine_.m_bAddHeaderFailed, ERROR_WINHTTP_INVALID_HEADER);
    WinHttpCloseHandle(req);
}

}  // namespace
