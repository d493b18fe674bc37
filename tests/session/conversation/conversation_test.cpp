// Login conversations as data: every file in cases/ is one conversation. The gateway double plays its
// replies over TLS, the engine logs in through DoConnect and hands the session to the tunnel service's
// double, and the run must send exactly the requests the file lists and end as its outcome says. A case's
// client may hand the engine single-sign-on data ("samlFormData"), answer the message boxes through the
// tray's double ("trayAnswer") and set the result codes the tunnel service answers the connect with
// ("tunnelService").
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/session/server_cert_warning.h"
#include "platform/mfc/dialog_runner.h"
#include "platform/mfc/message_box.h"
#include "platform/win32/paths.h"
#include "platform/win32/unicode.h"
#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/peers/gateway/gateway_scenario.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/fixed_host_check.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"
#include "tests/support/test_environment.h"

namespace {

// Directory iteration gives no fixed order, so the paths are sorted to keep the order of the cases
// the same on every run. Subdirectories are not entered, and a missing CONVERSATION_CASES
// directory makes the iterator throw.
std::vector<std::string> CaseFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(CONVERSATION_CASES))
        if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so
// "saml-retry.json" becomes "saml_retry". The names must also be unique: "a-b.json" next to
// "a_b.json" would clash.
std::string CaseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    // isalnum is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The fallback also stands in for a member of the wrong type: a number where text is expected
// reads as missing. The object must really be a JSON object, since FindMember asserts on anything
// else.
std::string Text(const rapidjson::Value& object, const char* name, const char* fallback = "") {
    auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : fallback;
}

// Only integers that fit an int count; true, 1.5 or 3000000000 give the fallback. Callers that
// cast to DWORD turn -1 into 4294967295.
int Number(const rapidjson::Value& object, const char* name, int fallback = 0) {
    auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsInt() ? found->value.GetInt() : fallback;
}

// Replaces every "{port}", whose length is the 6 below: "localhost:{port}" with port 8443 becomes
// "localhost:8443". The loop ends because the digits put in can't form a new placeholder.
std::string Substituted(std::string text, int port) {
    for (size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
    return text;
}

// A missing or unknown kind falls through to the token code, which matches the "token" default
// that Describe uses for expected prompts.
sessiontest::Prompt PromptKind(const std::string& kind) {
    if (kind == "rsaPin") return sessiontest::Prompt::RsaNewPin;
    if (kind == "newPassword") return sessiontest::Prompt::NewPin;
    return sessiontest::Prompt::TokenCode;
}

// One prompt as a line: its kind, message and, per kind, the skip offer or the code field handed in
// and the push generation.
std::string Describe(const std::string& kind, const std::string& message, const std::string& extra) {
    // With an empty extra the line keeps its trailing space. That does no harm as long as expected
    // and recorded prompts both come through here.
    return kind + " \"" + message + "\" " + extra;
}

// The expected side, read from the case: kind "newPassword", message "Expired" and allowSkip 1
// give the line newPassword "Expired" skip=1. It must stay in step with the overload for recorded
// calls below, or equal prompts would compare as different.
std::string Describe(const rapidjson::Value& prompt) {
    const std::string kind = Text(prompt, "kind", "token");
    // A token prompt that names no generation is expected to be generation 1; a case has to spell
    // out later ones.
    const std::string extra = kind == "newPassword" ? "skip=" + std::to_string(Number(prompt, "allowSkip"))
                              : kind == "token"     ? "code=" + Text(prompt, "code") + " generation=" +
                                                      std::to_string(Number(prompt, "generation", 1))
                                                    : "";
    return Describe(kind, Text(prompt, "message"), extra);
}

// The recorded side: one line per prompt the engine raised, in call order, converted to UTF-8 so
// that it compares with the text from the JSON.
std::vector<std::string> Describe(const std::vector<sessiontest::PromptCall>& calls) {
    std::vector<std::string> lines;
    for (const auto& call : calls) {
        const std::string message = standin::Utf16ToUtf8(call.message);
        switch (call.prompt) {
            case sessiontest::Prompt::RsaNewPin: lines.push_back(Describe("rsaPin", message, "")); break;
            case sessiontest::Prompt::NewPin:
                lines.push_back(Describe("newPassword", message, "skip=" + std::to_string(call.allowSkip)));
                break;
            case sessiontest::Prompt::TokenCode:
                lines.push_back(Describe("token", message,
                                         "code=" + standin::Utf16ToUtf8(call.code) +
                                             " generation=" + std::to_string(call.generation)));
                break;
            // A bare word without the quoted message can't equal a line built from a case, so a
            // prompt of this sort fails a comparison of the prompts.
            default: lines.push_back("proxy"); break;
        }
    }
    return lines;
}

// The path is relative to a user's hive, so callers open the hive first and pass it as the parent
// key.
std::u16string TunnelKeyPath(const char16_t* connection) {
    return std::u16string(tessolink::config::layout::kTunnelsKey) + u"\\" + connection;
}

// The connection's key in the user's hive with "DATA2", as a user who saved the password has it.
bool WriteSavedPassword(const char16_t* connection, const std::string& password) {
    HKEY hive = nullptr;
    // RegOpenCurrentUser opens the hive of the user the calling thread runs as, and the handle it
    // returns has to be closed here, unlike the predefined HKEY_CURRENT_USER.
    if (RegOpenCurrentUser(KEY_WRITE, &hive) != ERROR_SUCCESS) return false;
    HKEY key = RegUtilCreateKey(hive, TunnelKeyPath(connection).c_str());
    // A key that could not be created leaves this false without touching the value, so both
    // failures share the one cleanup path below.
    const bool written = key != nullptr && RegSetProtectedString(key, tessolink::config::layout::kPassword,
                                                                 standin::Utf8ToUtf16(password).c_str()) != 0;
    if (key != nullptr) RegCloseKey(key);
    RegCloseKey(hive);
    return written;
}

// The protected value as text; "(none)" when it is missing.
std::string ReadSavedPassword(const char16_t* connection, const char16_t* name) {
    HKEY hive = nullptr;
    // Kept apart from "(none)", so a hive that won't open can't pass for a password that was
    // deleted as the case expects.
    if (RegOpenCurrentUser(KEY_READ, &hive) != ERROR_SUCCESS) return "(no hive)";
    HKEY key = RegUtilOpenKey(hive, TunnelKeyPath(connection).c_str());
    std::string text = "(none)";
    // Starts as null so that the cleanup below can tell whether the query handed over a buffer.
    WCHAR* value = nullptr;
    DWORD length = 0;
    if (key != nullptr && RegQueryProtectedString(key, name, &value, &length) != 0 && value != nullptr)
        text = standin::Utf16ToUtf8(value);
    // The buffer belongs to the caller and is released with free, even when the query set it and
    // still reported failure.
    if (value != nullptr) free(value);
    if (key != nullptr) RegCloseKey(key);
    RegCloseKey(hive);
    return text;
}

// The parameter is the path of one case file. GoogleTest builds a new fixture for each case, so
// the engine, the doubles and the parsed documents are never shared between conversations.
class ConversationTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Comes first because the certificate, key and trust anchor paths used below all point
        // into this test PKI.
        ASSERT_TRUE(testpki::Ensure());
        std::string error;
        ASSERT_TRUE(peers::LoadGatewayScenario(GetParam(), scenario_, error)) << error;
        // The two parts arrive as JSON text. Text that doesn't parse leaves its document null, so
        // the IsObject check below catches broken syntax as well as a wrong top-level type.
        client_.Parse(scenario_.clientJson.c_str());
        outcome_.Parse(scenario_.outcomeJson.c_str());
        ASSERT_TRUE(client_.IsObject() && outcome_.IsObject());

        peers::GatewayConfig config;
        // One name picks both files, so the certificate and its key stay a pair; a case without
        // "serverCertificate" uses server.pem and server.key.
        config.certFile = testpki::Path(Text(client_, "serverCertificate", "server") + ".pem");
        config.keyFile = testpki::Path(Text(client_, "serverCertificate", "server") + ".key");
        gateway_ = std::make_unique<peers::GatewayDouble>(config);
        ASSERT_TRUE(gateway_->Start());
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        // These settings hold for the whole process, not for one engine, which is why TearDown has
        // to clear them.
        standin::winhttp::SetSettingsForTesting(settings);

        // One runner takes both lists of answers, those for the certificate warning ahead of those
        // for the message boxes.
        runner_ = std::make_shared<standin::mfc::ScriptedRunner>();
        // The answers to the certificate warning, in order.
        if (auto answers = client_.FindMember("certificateAnswers"); answers != client_.MemberEnd()) {
            for (const auto& yes : answers->value.GetArray())
                runner_->Add(standin::mfc::ScriptedRunner::Press(yes.GetBool() ? tessolink::session::kYesButton
                                                                                : tessolink::session::kNoButton));
        }
        // The answers to message boxes (the multiple-connection question), in order.
        if (auto answers = client_.FindMember("boxAnswers"); answers != client_.MemberEnd()) {
            for (const auto& yes : answers->value.GetArray())
                runner_->Add(standin::mfc::ScriptedRunner::Press(yes.GetBool() ? IDYES : IDNO));
        }
        standin::mfc::SetModalRunner(runner_);
        engine_ = std::make_unique<sessiontest::RecordingEngine>();
        engine_->m_dwRequestSource = 0;
        // The message boxes go to the tray's double of a user session the engine serves, which answers
        // the first button (Yes) or the second (No).
        if (auto answer = client_.FindMember("trayAnswer"); answer != client_.MemberEnd()) {
            // Besides serving the boxes, a non-null tray_ tells the test body that the
            // multiple-connection question must have been asked.
            tray_ = std::make_unique<peers::TrayDouble>(kTraySession);
            ASSERT_TRUE(tray_->Start());
            tray_->Script(answer->value.GetBool() ? peers::TrayAnswer::Button1 : peers::TrayAnswer::Button2);
            engine_->m_dwRequestSource = 4;
            engine_->m_bInShadowMode = 1;
            // Has to be the session the tray double was created with, or the boxes would be meant
            // for a session that nobody answers.
            engine_->m_dwShadowSessionId = kTraySession;
        }
        // Set only when the case has the member, so a case can tell empty form data apart from
        // none at all.
        if (client_.HasMember("samlFormData"))
            engine_->SetSAMLFormData(standin::Utf8ToUtf16(Text(client_, "samlFormData")).c_str());
        // Fields that the case leaves out become 0 here and in the next two lines.
        engine_->m_dwVPNType = static_cast<DWORD>(Number(client_, "kind"));
        engine_->m_dwDualStackMode = static_cast<DWORD>(Number(client_, "dualStack"));
        engine_->m_bCertOnlyLogin = Number(client_, "certOnly");
        // The same name is used for the saved password's registry key and for the DoConnect call;
        // they must agree, or the login would look at another connection's key.
        engine_->m_strConnName = u"conn";
        engine_->m_strHost = u"localhost";
        engine_->m_strRealm = CString(standin::Utf8ToUtf16(Text(client_, "realm")).c_str());
        ScriptPrompts();
        // Written before the login starts, so the engine finds the value as if an earlier session
        // had left it.
        if (client_.HasMember("savedPassword")) {
            ASSERT_TRUE(WriteSavedPassword(u"conn", Text(client_, "savedPassword")));
        }
        // The host checks answer with a fixed status; without "hostCheck" the subsystem itself runs, on
        // the machine "machineFacts" describes.
        if (auto facts = client_.FindMember("machineFacts"); facts != client_.MemberEnd()) {
            // WriteMachineProfile takes JSON text, so the parsed object is written out again
            // instead of being passed on.
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            facts->value.Accept(writer);
            hostchecktest::WriteMachineProfile(text.GetString());
        }
        if (auto hostCheck = client_.FindMember("hostCheck"); hostCheck != client_.MemberEnd()) {
            // Kept in the fixture as well, because the test later asks it which policies it was
            // given.
            hostCheck_ = std::make_shared<sessiontest::FixedHostCheck>(
                Text(hostCheck->value, "status"), Number(hostCheck->value, "interval"), Text(hostCheck->value, "flag"));
            engine_->SetHostCheckSource(hostCheck_);
        }

        // A fatal assertion inside a helper only returns from that helper; the wrapper makes SetUp
        // stop as well. The trust is set up before the engine first talks to the service in
        // InitKesvaSslvpn.
        ASSERT_NO_FATAL_FAILURE(sessiontest::TrustTheTestUsersTunnelService());
        ASSERT_EQ(service_.Start(), ERROR_SUCCESS);
        // Without a "tunnelService" object the codes are looked up at the top level of the client,
        // and are 0 when they are not there either.
        const auto& tunnel = client_.HasMember("tunnelService") ? client_["tunnelService"] : client_;
        service_.SetResultCodes(static_cast<uint32_t>(Number(tunnel, "rcode")),
                                static_cast<uint32_t>(Number(tunnel, "hcode")));
        int initError = 0;
        ASSERT_EQ(engine_->InitKesvaSslvpn(initError), 1) << initError;
        // Taken after the initialization and before the login, so HandedOver can skip what the
        // initialization sent: after 2 such requests it starts at index 2.
        initRequests_ = service_.Requests().size();
    }

    // The requests of the hand-over with `code`.
    std::vector<peers::DecodedRequest> HandedOver(uint16_t code) {
        // Keeps the order in which the service got them and returns an empty list when there are
        // none, so callers can check the count as well as the content.
        std::vector<peers::DecodedRequest> found;
        const std::vector<peers::TunnelRequest> all = service_.Requests();
        for (size_t i = initRequests_; i < all.size(); ++i)
            if (all[i].decoded.code == code) found.push_back(all[i].decoded);
        return found;
    }

    // GoogleTest calls this even when SetUp stopped at a failed assertion, so the engine and the
    // gateway may still be null.
    void TearDown() override {
        // A login keeps its session open for what follows it; the double's keep-alive would hold Stop.
        if (engine_ && engine_->m_hConnect != nullptr) WinHttpCloseHandle(engine_->m_hConnect);
        if (engine_ && engine_->m_hSession != nullptr) WinHttpCloseHandle(engine_->m_hSession);
        // Cleared so that destroying the engine on the next line finds no handles that are already
        // closed.
        if (engine_) engine_->m_hConnect = engine_->m_hSession = nullptr;
        // The engine goes before its peers, so nothing of it is still using the tunnel service or
        // the gateway when they stop.
        engine_.reset();
        service_.Stop();
        if (gateway_) gateway_->Stop();
        standin::winhttp::SetSettingsForTesting(std::nullopt);
        standin::mfc::SetModalRunner(nullptr);
    }

    static constexpr DWORD kTraySession = 3;

    // The answers to the page handlers' prompts, in order per kind.
    void ScriptPrompts() {
        // Needs engine_ to exist, since the answers are queued in it. A case without "prompts"
        // queues nothing.
        auto prompts = client_.FindMember("prompts");
        if (prompts == client_.MemberEnd()) return;
        for (const auto& prompt : prompts->value.GetArray()) {
            sessiontest::PromptAnswer answer;
            // An entry that gives only "answer" stands for a user who types it and confirms:
            // result 1, button 1, nothing skipped.
            answer.result = Number(prompt, "result", 1);
            answer.first = standin::Utf8ToUtf16(Text(prompt, "answer"));
            answer.button = static_cast<DWORD>(Number(prompt, "button", 1));
            answer.skipped = Number(prompt, "skipped");
            // operator[] asserts on a missing member, so HasMember has to come first.
            answer.waitForCancel = prompt.HasMember("waitForCancel") && prompt["waitForCancel"].GetBool();
            // The count covers all requests the gateway has recorded so far; 0 or a missing member
            // means the answer comes at once. The callback uses the fixture through this, which
            // holds because TearDown destroys the engine while the fixture is still alive.
            if (const int requests = Number(prompt, "afterRequests"); requests > 0) {
                // Answer only once the gateway holds what the user is answering past (a push request).
                answer.beforeAnswer = [this, requests] { gateway_->WaitForRequests(static_cast<size_t>(requests), 20000); };
            }
            engine_->Answer(PromptKind(Text(prompt, "kind")), std::move(answer));
        }
    }

    peers::GatewayScenario scenario_;
    rapidjson::Document client_;
    rapidjson::Document outcome_;
    std::shared_ptr<standin::mfc::ScriptedRunner> runner_;
    std::unique_ptr<sessiontest::RecordingEngine> engine_;
    std::unique_ptr<peers::GatewayDouble> gateway_;
    std::unique_ptr<peers::TrayDouble> tray_;
    peers::TunnelServiceDouble service_;
    // Index of the first request that belongs to the login rather than to InitKesvaSslvpn.
    size_t initRequests_ = 0;
    // Null when the case has no "hostCheck" and the real subsystem runs.
    std::shared_ptr<sessiontest::FixedHostCheck> hostCheck_;
};

// The result, the error code, the gateway's requests and the push thread are checked for every
// case. Most other checks run only when the outcome names them, so a case that leaves one out
// accepts whatever happened there.
TEST_P(ConversationTest, SendsWhatTheGatewayExpectsAndEndsAsTheCaseSays) {
    peers::PlayScenario(*gateway_, scenario_);
    if (client_.HasMember("previousSession")) {  // handles a login before this one left open
        // Opened only now because the connection below needs the port of the running gateway. The
        // login then starts with handles already in the engine.
        engine_->m_hSession = WinHttpOpen(u"previous", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr,
                                          WINHTTP_FLAG_ASYNC);
        engine_->m_hConnect = WinHttpConnect(engine_->m_hSession, u"localhost",
                                             static_cast<INTERNET_PORT>(gateway_->Port()), 0);
    }
    // The defaults apply only to missing members; "password": "" really logs in with an empty
    // password.
    const std::string user = Text(client_, "user", "alice");
    const std::string password = Text(client_, "password", "pw");
    // DoConnect takes each credential twice, as UTF-8 and as UTF-16. Both forms come from the same
    // text, so they can't disagree.
    SecureString userUtf8(user.c_str());
    SecureString passwordUtf8(password.c_str());
    // A start value other than 0 shows up when DoConnect returns without setting the code: a case
    // that expects 0 then fails.
    int error = 12345;
    _STATUS status{};
    int result = engine_->DoConnect(u"conn", u"localhost", gateway_->Port(),
                                    CString(standin::Utf8ToUtf16(Text(client_, "realm")).c_str()),
                                    CString(standin::Utf8ToUtf16(user).c_str()), userUtf8,
                                    CString(standin::Utf8ToUtf16(password).c_str()), passwordUtf8, error, status);

    EXPECT_EQ(result, Number(outcome_, "result"));
    EXPECT_EQ(error, Number(outcome_, "code"));
    // Compared with an empty list rather than tested for emptiness, so a failure prints what
    // didn't match.
    EXPECT_EQ(peers::CheckScenarioRequests(scenario_, gateway_->Requests()), std::vector<std::string>{});
    if (outcome_.HasMember("statuses")) {
        std::vector<DWORD> expected;
        for (const auto& code : outcome_["statuses"].GetArray()) expected.push_back(static_cast<DWORD>(code.GetInt()));
        EXPECT_EQ(engine_->StatusCodes(), expected);
    }
    if (outcome_.HasMember("gatewayMessage")) {
        EXPECT_EQ(engine_->GetErrorMsgFromKvg(), standin::Utf8ToUtf16(Text(outcome_, "gatewayMessage")));
    }
    if (tray_) {  // the multiple-connection question, asked once
        CString caption;
        CString text;
        // The expected wording is loaded from the string resources, so a changed text needs no
        // change here.
        caption.LoadString(16976);
        text.LoadString(16978);
        const std::vector<peers::TrayBox> boxes = tray_->Boxes();
        // Fatal, because the checks below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].problem, "");
        EXPECT_EQ(boxes[0].caption, std::u16string(caption.View()));
        EXPECT_EQ(boxes[0].text, std::u16string(text.View()));
        EXPECT_EQ(boxes[0].okOnly, 0);
    }
    if (outcome_.HasMember("handlesClosed")) {
        // True only when both handles are null; with one of them still open, a case that expects
        // true fails and one that expects false passes.
        EXPECT_EQ(engine_->m_hConnect == nullptr && engine_->m_hSession == nullptr, outcome_["handlesClosed"].GetBool());
    }
    if (outcome_.HasMember("canceled")) {
        EXPECT_EQ(engine_->m_bConnectingCanceled != 0, outcome_["canceled"].GetBool());
    }
    EXPECT_EQ(engine_->m_hPushThread, nullptr) << "a push thread outlived the login";
    if (outcome_.HasMember("prompts")) {
        std::vector<std::string> expected;
        for (const auto& prompt : outcome_["prompts"].GetArray()) expected.push_back(Describe(prompt));
        EXPECT_EQ(Describe(engine_->PromptCalls()), expected);
    }
    // Lists which token prompts were cancelled, by generation and in order.
    if (outcome_.HasMember("tokenCancelGenerations")) {
        std::vector<DWORD> expected;
        for (const auto& generation : outcome_["tokenCancelGenerations"].GetArray())
            expected.push_back(static_cast<DWORD>(generation.GetInt()));
        EXPECT_EQ(engine_->TokenCancelGenerations(), expected);
    }
    // A case that expects the password to be gone says "(none)", the text ReadSavedPassword gives
    // for a missing value.
    if (outcome_.HasMember("savedPassword")) {
        EXPECT_EQ(ReadSavedPassword(u"conn", tessolink::config::layout::kPassword),
                  Text(outcome_, "savedPassword"));
    }
    if (outcome_.HasMember("hostCheckInterval")) {
        EXPECT_EQ(engine_->m_nHostCheckInterval, Number(outcome_, "hostCheckInterval"));
    }
    if (outcome_.HasMember("hostCheckPolicies")) {  // the policies the host checks ran, in order
        std::vector<std::string> expected;
        for (const auto& policy : outcome_["hostCheckPolicies"].GetArray()) expected.emplace_back(policy.GetString());
        // Without "hostCheck" in the case there is no fixed source to ask, so this stops before
        // the null pointer is used.
        ASSERT_TRUE(hostCheck_);
        EXPECT_EQ(hostCheck_->Policies(), expected);
    }
    if (outcome_.HasMember("handover")) {
        const auto& expected = outcome_["handover"];
        const std::vector<peers::DecodedRequest> server = HandedOver(kSslvpnSetServer);
        const std::vector<peers::DecodedRequest> split = HandedOver(kSslvpnSetSplitTunnelInfo);
        const std::vector<peers::DecodedRequest> version = HandedOver(kSslvpnSetVersion);
        const std::vector<peers::DecodedRequest> xml = HandedOver(kSslvpnSetXml);
        const std::vector<peers::DecodedRequest> connect = HandedOver(kSslvpnConnect);
        // Each of the five must have been sent exactly once. The assertions are fatal because the
        // checks below read element 0.
        ASSERT_EQ(server.size(), 1u);
        ASSERT_EQ(split.size(), 1u);
        ASSERT_EQ(version.size(), 1u);
        ASSERT_EQ(xml.size(), 1u);
        ASSERT_EQ(connect.size(), 1u);
        // The gateway's port is known only at run time, so the case writes "{port}" in the
        // argument.
        EXPECT_EQ(server[0].text, Substituted(Text(expected, "tunnelArgument"), gateway_->Port()));
        EXPECT_EQ(split[0].text, Text(expected, "text6"));
        // The single-sign-on kinds hand over the name the portal gave.
        EXPECT_EQ(connect[0].username, expected.HasMember("user") ? Text(expected, "user") : user);
        EXPECT_EQ(version[0].value, static_cast<uint32_t>(Number(expected, "version")));
        EXPECT_EQ(connect[0].connect.dwExclusiveRouting, static_cast<uint32_t>(Number(expected, "text7")));
        // A case that doesn't mention the option bits expects 2, not 0.
        EXPECT_EQ(connect[0].connect.dwConnOptionsFlagBits, static_cast<uint32_t>(Number(expected, "optionBits", 2)));
        if (expected.HasMember("tunnelXml")) {
            ASSERT_FALSE(xml[0].text.empty());
            // The request carries the path of a file rather than the XML itself, so the file is
            // read back and its content compared. It has to exist still after DoConnect has
            // returned.
            EXPECT_EQ(testenv::ReadFile(standin::HostPath(std::string_view(xml[0].text))), Text(expected, "tunnelXml"));
        } else {
            EXPECT_EQ(xml[0].text, "");
        }
    } else {
        // A case without "handover" claims that no connect request went out, so every login that
        // reaches the tunnel service has to describe its hand-over.
        EXPECT_TRUE(HandedOver(kSslvpnConnect).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationTest, testing::ValuesIn(CaseFiles()), CaseName);

}  // namespace
