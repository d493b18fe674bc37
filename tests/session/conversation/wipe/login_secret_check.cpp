// A planted password through a failed and a successful login, and a planted secret through each road
// of the token, push, new-PIN and password-change pages: afterwards it is in no freed heap block, in no
// request body and in no file under the root (the trace and the registry among them) but the tunnel
// XML, in plain, UTF-16 or hexadecimal form. The gateway asks for encoded bodies, so only the library's
// own copies carry the secret in the clear.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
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

// The tunnel service the engine trusts, and the gateway over TLS, trusted by the client; null when
// either does not start.
std::unique_ptr<peers::GatewayDouble> StartPeers(peers::TunnelServiceDouble& service) {
    sessiontest::TrustTheTestUsersTunnelService();
    if (testing::Test::HasFatalFailure() || service.Start() != ERROR_SUCCESS) return nullptr;
    peers::GatewayConfig config;
    config.certFile = testpki::Path("server.pem");
    config.keyFile = testpki::Path("server.key");
    auto gateway = std::make_unique<peers::GatewayDouble>(config);
    if (!gateway->Start()) return nullptr;
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    standin::winhttp::SetSettingsForTesting(settings);
    standin::mfc::SetModalRunner(std::make_shared<standin::mfc::ScriptedRunner>());
    return gateway;
}

// A host's engine with its tunnel-service client up.
void SetUpEngine(sessiontest::RecordingEngine& engine) {
    engine.m_dwRequestSource = 0;
    engine.m_strConnName = u"conn";
    engine.m_strHost = u"localhost";
    int initError = 0;
    ASSERT_EQ(engine.InitKesvaSslvpn(initError), 1) << initError;
}

// A login keeps its session open for what follows it; the double's keep-alive would hold Stop.
void CloseSession(sessiontest::RecordingEngine& engine) {
    WinHttpCloseHandle(engine.m_hConnect);
    WinHttpCloseHandle(engine.m_hSession);
    engine.m_hConnect = engine.m_hSession = nullptr;
}

// Ends the scan begun before the login: the sentinel in no request body, no freed block and no file
// under the root but the tunnel XML, whose file it returns ("" when the tunnel service got none).
std::string ExpectSecretGone(std::unique_ptr<peers::GatewayDouble>& gateway, peers::TunnelServiceDouble& service) {
    service.Stop();
    std::string tunnelXmlPath;
    for (const peers::TunnelRequest& request : service.Requests())
        if (request.decoded.code == kSslvpnSetXml) tunnelXmlPath = request.decoded.text;
    gateway->Stop();
    for (const peers::RecordedRequest& request : gateway->Requests())
        EXPECT_EQ(FormFound(request.body), "") << request.target;
    gateway.reset();
    EXPECT_EQ(freedscan::End(), 0);

    const std::string xmlFile = tunnelXmlPath.empty() ? "" : standin::HostPath(std::string_view(tunnelXmlPath));
    for (const std::string& file : testenv::ListFiles(standin::RootPath(""))) {
        if (file == xmlFile) continue;
        EXPECT_EQ(FormFound(testenv::ReadFile(file)), "") << file;
    }
    standin::winhttp::SetSettingsForTesting(std::nullopt);
    standin::mfc::SetModalRunner(nullptr);
    return xmlFile;
}

TEST(LoginSecrets, NoPlantedPasswordIsLeftAfterAFailedAndASuccessfulLogin) {
    ASSERT_TRUE(testpki::Ensure());
    peers::TunnelServiceDouble service;
    auto gateway = StartPeers(service);
    ASSERT_TRUE(gateway);

    const std::string info = "<?xml version=\"1.0\"?><info><api salt=\"5a1t\" f=\"0\"/></info>";
    const std::vector<std::pair<std::string, std::string>> cookie = {{"Set-Cookie", "SVPNCOOKIE=c; path=/"}};
    const std::string tunnelXml = "<sslvpn-tunnel/>";
    for (const peers::GatewayReply& reply :
         {Reply(info), Reply("<html>login</html>"), Reply("<!--sslvpnerrmsg=Bad password-->"),  // failed
          Reply("bye"), Reply(info), Reply("<html>login</html>"), Reply("ok", cookie),         // successful
          Reply("cookie_str='t'; <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"6\">"), Reply(tunnelXml)})
        gateway->Enqueue(reply);

    freedscan::Begin(kSecret, sizeof kSecret - 1);
    {
        sessiontest::RecordingEngine engine;
        ASSERT_NO_FATAL_FAILURE(SetUpEngine(engine));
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
        CloseSession(engine);
    }
    const std::string xmlFile = ExpectSecretGone(gateway, service);
    ASSERT_FALSE(xmlFile.empty());
    EXPECT_EQ(testenv::ReadFile(xmlFile), tunnelXml);
}

// A road through one of the pages that ask for more than the password. The sentinel is the password
// the login starts with, or the answer the user gives to the page's prompt, or both.
struct SecretRoad {
    const char* name;
    const char* flags;  // of the gateway's information: "4" makes the push go by itself
    bool codeField;
    std::vector<peers::GatewayReply> pages;  // the replies to the POSTs after the login's first one
    sessiontest::Prompt prompt;
    bool secretPassword;
    bool secretAnswer;
    int skipped = 0;
    bool waitForCancel = false;
    bool holdPush = false;  // the second reply is held; the answer waits for it
};

void PrintTo(const SecretRoad& road, std::ostream* out) { *out << road.name; }

const char* const kTokenPage = "ret=2,reqid=7,polid=3,grp=g1";
const char* const kPushPage = "ret=2,reqid=7,polid=3,tokeninfo=kvt_push,grp=g1";
const char* const kHidden =
    "<TR align=center valign=middle><TD colspan=2><b>New</b></TD></TR><INPUT TYPE=\"hidden\" NAME=\"magic\" "
    "VALUE=\"m\"><INPUT TYPE=\"hidden\" NAME=\"username\" VALUE=\"u\"><INPUT TYPE=\"hidden\" NAME=\"reqid\" "
    "VALUE=\"r\"><INPUT TYPE=\"hidden\" NAME=\"grpid\" VALUE=\"g\">";
const std::vector<std::pair<std::string, std::string>> kCookie = {{"Set-Cookie", "SVPNCOOKIE=c; path=/"}};

std::string PasswordPage(bool expiring) {
    return std::string("<html><FORM ACTION=\"/remote/logincheck\" method=\"POST\" onsubmit='if (!form_check()) "
                       "return false;'><INPUT TYPE=\"password\" NAME=\"credential\"><INPUT TYPE=\"password\" "
                       "NAME=\"credential2\">") +
           (expiring ? "<!--days-to-expire=2-->" : "") + kHidden;
}

peers::GatewayReply Held(std::string body) {
    peers::GatewayReply reply = Reply(std::move(body), kCookie);
    reply.delayMs = std::numeric_limits<int>::max();  // until the double stops
    return reply;
}

class PageSecrets : public testing::TestWithParam<SecretRoad> {};

TEST_P(PageSecrets, NoPlantedSecretIsLeftAfterTheRoad) {
    const SecretRoad& road = GetParam();
    ASSERT_TRUE(testpki::Ensure());
    peers::TunnelServiceDouble service;
    auto gateway = StartPeers(service);
    ASSERT_TRUE(gateway);
    // The connection's key, so that a changed password is saved.
    HKEY hive = nullptr;
    ASSERT_EQ(RegOpenCurrentUser(KEY_WRITE, &hive), ERROR_SUCCESS);
    HKEY key = RegUtilCreateKey(hive, (std::u16string(tessolink::config::layout::kTunnelsKey) + u"\\conn").c_str());
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
    RegCloseKey(hive);

    gateway->Enqueue(Reply(std::string("<?xml version=\"1.0\"?><info><api salt=\"5a1t\" f=\"") + road.flags +
                           "\"/></info>"));
    gateway->Enqueue(Reply(road.codeField ? "<html><input name=code id=code></html>" : "<html>login</html>"));
    for (const peers::GatewayReply& reply : road.pages) gateway->Enqueue(reply);
    gateway->Enqueue(Reply("cookie_str='t'; <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"6\">"));
    gateway->Enqueue(Reply("<sslvpn-tunnel/>"));

    freedscan::Begin(kSecret, sizeof kSecret - 1);
    {
        sessiontest::RecordingEngine engine;
        ASSERT_NO_FATAL_FAILURE(SetUpEngine(engine));
        sessiontest::PromptAnswer answer;
        answer.first = road.secretAnswer ? kSecretWide : u"";
        answer.skipped = road.skipped;
        answer.button = 1;
        answer.waitForCancel = road.waitForCancel;
        if (road.holdPush) answer.beforeAnswer = [&gateway] { gateway->WaitForRequests(4, 20000); };
        engine.Answer(road.prompt, answer);
        SecureString passwordUtf8(road.secretPassword ? kSecret : "pw");
        SecureString userUtf8("alice");
        int error = 0;
        _STATUS status{};
        EXPECT_EQ(engine.DoConnect(u"conn", u"localhost", gateway->Port(), CString(), u"alice", userUtf8,
                                   CString(road.secretPassword ? kSecretWide : u"pw"), passwordUtf8, error, status),
                  1)
            << error;
        CloseSession(engine);
    }
    EXPECT_FALSE(ExpectSecretGone(gateway, service).empty()) << "the login reached the tunnel XML";
}

using sessiontest::Prompt;

INSTANTIATE_TEST_SUITE_P(
    Roads, PageSecrets,
    testing::Values(
        SecretRoad{"token_code", "0", true, {Reply(kTokenPage), Reply("ok", kCookie)}, Prompt::TokenCode, true, true},
        SecretRoad{"push_approved", "4", true, {Reply(kPushPage), Reply("approved", kCookie)}, Prompt::TokenCode, true,
                   false, 0, true},
        SecretRoad{"push_held_code_typed", "4", true, {Reply(kPushPage), Held("late"), Reply("ok", kCookie)},
                   Prompt::TokenCode, true, true, 0, false, true},
        SecretRoad{"rsa_new_pin", "0", false,
                   {Reply(std::string("<FORM ACTION=\"/remote/logincheck\" method=\"POST\">") + kHidden),
                    Reply("ok", kCookie)},
                   Prompt::RsaNewPin, false, true},
        SecretRoad{"new_password", "0", false, {Reply(PasswordPage(false)), Reply("ok", kCookie)}, Prompt::NewPin, true,
                   true},
        SecretRoad{"password_change_skipped", "0", false, {Reply(PasswordPage(true)), Reply("ok", kCookie)},
                   Prompt::NewPin, true, false, 1}),
    [](const testing::TestParamInfo<SecretRoad>& road) { return std::string(road.param.name); });

}  // namespace
