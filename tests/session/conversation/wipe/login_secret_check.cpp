// A planted password through a failed and a successful login: afterwards it is in no freed heap block,
// in no file under the root (the trace among them) but the tunnel XML, in plain, UTF-16 or hexadecimal
// form. The gateway asks for encoded bodies, so only the library's own copies carry the password in
// the clear.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/mfc/dialog_runner.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"
#include "tests/support/freed_buffer_scan.h"
#include "tests/support/test_environment.h"

namespace {

constexpr char kSecret[] = "Sentinel-Password-4711";
constexpr char16_t kSecretWide[] = u"Sentinel-Password-4711";

peers::GatewayReply Reply(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

std::string Hex(std::string_view bytes, const char* digits) {
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Where the sentinel shows in `content`, or "" when it does not. Views, so that the search itself leaves
// no copy of the sentinel in freed memory.
std::string FormFound(const std::string& content) {
    const std::string_view plain = kSecret;
    const std::string_view wide(reinterpret_cast<const char*>(kSecretWide), plain.size() * 2);
    if (content.find(plain) != std::string::npos) return "plain";
    if (content.find(wide) != std::string::npos) return "UTF-16";
    if (content.find(Hex(plain, "0123456789abcdef")) != std::string::npos) return "hex";
    if (content.find(Hex(plain, "0123456789ABCDEF")) != std::string::npos) return "HEX";
    return "";
}

TEST(LoginSecrets, NoPlantedPasswordIsLeftAfterAFailedAndASuccessfulLogin) {
    ASSERT_TRUE(testpki::Ensure());
    peers::GatewayConfig config;
    config.certFile = testpki::Path("server.pem");
    config.keyFile = testpki::Path("server.key");
    auto gateway = std::make_unique<peers::GatewayDouble>(config);
    ASSERT_TRUE(gateway->Start());
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    standin::winhttp::SetSettingsForTesting(settings);
    standin::mfc::SetModalRunner(std::make_shared<standin::mfc::ScriptedRunner>());

    const std::string info = "<?xml version=\"1.0\"?><info><api salt=\"5a1t\" f=\"0\"/></info>";
    const std::vector<std::pair<std::string, std::string>> cookie = {{"Set-Cookie", "SVPNCOOKIE=c; path=/"}};
    const std::string tunnelXml = "<sslvpn-tunnel/>";
    for (const peers::GatewayReply& reply :
         {Reply(info), Reply("<html>login</html>"), Reply("<!--sslvpnerrmsg=Bad password-->"),  // failed
          Reply("bye"), Reply(info), Reply("<html>login</html>"), Reply("ok", cookie),         // successful
          Reply("cookie_str='t'; <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"6\">"), Reply(tunnelXml)})
        gateway->Enqueue(reply);

    ASSERT_NO_FATAL_FAILURE(sessiontest::TrustTheTestUsersTunnelService());
    peers::TunnelServiceDouble service;
    ASSERT_EQ(service.Start(), ERROR_SUCCESS);

    freedscan::Begin(kSecret, sizeof kSecret - 1);
    {
        sessiontest::RecordingEngine engine;
        engine.m_dwRequestSource = 0;
        engine.m_strConnName = u"conn";
        engine.m_strHost = u"localhost";
        int initError = 0;
        ASSERT_EQ(engine.InitKesvaSslvpn(initError), 1) << initError;
        SecureString passwordUtf8(kSecret);
        SecureString userUtf8("alice");
        for (int expected : {0, 1}) {
            int error = 0;
            _STATUS status{};
            EXPECT_EQ(engine.DoConnect(u"conn", u"localhost", gateway->Port(), CString(), u"alice", userUtf8,
                                       CString(kSecretWide), passwordUtf8, error, status),
                      expected)
                << error;
        }
        WinHttpCloseHandle(engine.m_hConnect);
        WinHttpCloseHandle(engine.m_hSession);
        engine.m_hConnect = engine.m_hSession = nullptr;
    }
    service.Stop();
    std::string tunnelXmlPath;
    for (const peers::TunnelRequest& request : service.Requests())
        if (request.decoded.code == kSslvpnSetXml) tunnelXmlPath = request.decoded.text;
    gateway->Stop();
    for (const peers::RecordedRequest& request : gateway->Requests())
        EXPECT_EQ(FormFound(request.body), "") << request.target;
    gateway.reset();
    EXPECT_EQ(freedscan::End(), 0);

    ASSERT_FALSE(tunnelXmlPath.empty());
    const std::string xmlFile = standin::HostPath(std::string_view(tunnelXmlPath));
    EXPECT_EQ(testenv::ReadFile(xmlFile), tunnelXml);
    for (const std::string& file : testenv::ListFiles(standin::RootPath(""))) {
        if (file == xmlFile) continue;
        EXPECT_EQ(FormFound(testenv::ReadFile(file)), "") << file;
    }
    standin::winhttp::SetSettingsForTesting(std::nullopt);
    standin::mfc::SetModalRunner(nullptr);
}

}  // namespace
