// The engine's certificate trust against the gateway double over TLS, through WinHTTP calls with the
// check before the first byte installed: nothing reaches the double before a refusal or a cancel, the
// fingerprint is the certificate's SHA-1, and each road asks the right way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/session/server_cert_warning.h"
#include "platform/crypt/crypt_ui.h"
#include "platform/mfc/message_box.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/wts.h"
#include "tests/session/support/recording_engine.h"
#include "tests/winhttp/gateway_fixture.h"

namespace {

using standin::mfc::ScriptedRunner;
using tessolink::session::CertFingerprint;
using tessolink::session::CertificateCheckMark;
using tessolink::session::SecureFailureOutcome;

std::string Hex(const CertFingerprint& fingerprint) {
    std::string hex = BytesToHexString(fingerprint.data(), static_cast<uint32_t>(fingerprint.size()));
    for (char& c : hex) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return hex;
}

class SessionMessengerDouble : public standin::SessionMessenger {
public:
    bool Deliver(const standin::SessionMessage& message, DWORD* response, DWORD* error) override {
        seen.push_back(message);
        *response = answer;
        *error = ERROR_FILE_NOT_FOUND;
        return reachable;
    }
    std::vector<standin::SessionMessage> seen;
    DWORD answer = IDYES;
    bool reachable = true;
};

class ServerCertGatewayTest : public wintest::GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        standin::mfc::SetModalRunner(runner_);
        engine_.m_strConnName = u"office";
        engine_.m_strHost = u"localhost";
        engine_.m_dwRequestSource = 0;
        engine_.m_bTrustServerCert = 1;
    }
    void TearDown() override {
        standin::mfc::SetModalRunner(nullptr);
        standin::SetSessionMessenger(nullptr);
        standin::crypt::SetCertificateViewerForTesting(nullptr);
        GatewayTest::TearDown();
    }

    void Serve(const std::string& name) {
        WinHttpCloseHandle(connect_);
        StartGateway(testpki::Path(name + ".pem"), testpki::Path(name + ".key"));
        gateway_->Reply("/remote/info", wintest::Page("<info/>"));
        connect_ = WinHttpConnect(session_, u"localhost", static_cast<INTERNET_PORT>(gateway_->Port()), 0);
    }

    // A login whose key already lists a certificate other than the gateway's.
    void LoginWithAnotherKnownCertificate() {
        engine_.ApplyServerCertLoginRule();
        engine_.m_acceptedFingerprints[engine_.m_strFingerprintKey] = {CertFingerprint{1}};
        engine_.ApplyServerCertLoginRule();
        engine_.m_bFirstRequest = 1;
        ASSERT_EQ(engine_.m_bAcceptServerCert, 1) << "the key is known";
    }

    // One attempt as the request engine makes it: the check installed, certificate errors ignored when
    // asked, the first-request check once it was sent.
    wintest::RequestOutcome Attempt(const std::shared_ptr<CertificateCheckMark>& mark, bool ignoreErrors) {
        wintest::RequestOptions options;
        options.path = u"/remote/info";
        options.setSecurityFlags = ignoreErrors;
        options.securityFlags = SECURITY_FLAG_IGNORE_ALL_CERT_ERRORS;
        options.beforeSend = [&](HINTERNET request) { EXPECT_TRUE(engine_.InstallServerCertCheck(request, mark)); };
        options.afterSent = [&](HINTERNET request) {
            if (engine_.m_bFirstRequest != 0) {
                EXPECT_EQ(engine_.CheckFirstRequestServerCert(request), 1);
            }
        };
        if (ignoreErrors) engine_.m_bCertWarningAccepted = WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
        return wintest::RunRequest(connect_, options);
    }

    static std::string Expected(const std::string& name) { return testpki::Sha1Hex(testpki::Path(name + ".pem")); }

    std::vector<std::u16string> ShownKinds() const {
        std::vector<std::u16string> kinds;
        for (const auto& shown : runner_->ShownDialogs()) kinds.push_back(shown.kind);
        return kinds;
    }

    sessiontest::RecordingEngine engine_;
    std::shared_ptr<ScriptedRunner> runner_ = std::make_shared<ScriptedRunner>();
};

TEST_F(ServerCertGatewayTest, AChangedCertificateIsCancelledBeforeItsFirstByteThenAcceptedOnYes) {
    Serve("self-signed");
    LoginWithAnotherKnownCertificate();

    auto mark = std::make_shared<CertificateCheckMark>();
    wintest::RequestOutcome refused = Attempt(mark, true);
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED));
    EXPECT_EQ(gateway_->RequestCount(), 0u) << "no header, cookie or body reached the gateway";
    ASSERT_TRUE(mark->Refused());
    ASSERT_TRUE(mark->Fingerprint().has_value());
    EXPECT_EQ(Hex(*mark->Fingerprint()), Expected("self-signed"));
    EXPECT_EQ(mark->IgnoredFlags(), static_cast<DWORD>(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA));

    // Asked on the request's own thread; View Certificate shows the refused certificate, then Yes.
    std::u16string viewed;
    standin::crypt::SetCertificateViewerForTesting(
        [&](const std::u16string&, const std::u16string& summary) { viewed = summary; });
    runner_->Add(ScriptedRunner::Step{{}, {tessolink::session::kViewCertificateButton, tessolink::session::kYesButton}});
    EXPECT_EQ(engine_.ResolveRefusedServerCert(*mark), 1);
    ASSERT_EQ(ShownKinds(), std::vector<std::u16string>{u"ServerCertWarning"});
    EXPECT_EQ(runner_->ShownDialogs()[0].title, u"Server Certificate Warning");
    EXPECT_EQ(runner_->ShownDialogs()[0].buttons, (std::vector<int>{4014, 4015, 4013}));
    EXPECT_NE(viewed.find(u"SHA-1"), std::u16string::npos);
    EXPECT_EQ(engine_.m_acceptedFingerprints[engine_.m_strFingerprintKey].size(), 2u);

    auto retryMark = std::make_shared<CertificateCheckMark>();
    wintest::RequestOutcome retried = Attempt(retryMark, true);
    EXPECT_TRUE(retried.complete);
    EXPECT_FALSE(retryMark->Refused());
    EXPECT_EQ(gateway_->RequestCount(), 1u);
    EXPECT_EQ(engine_.m_bFirstRequest, 0);
    EXPECT_EQ(Hex(engine_.m_abGatewayFingerprint), Expected("self-signed"));
    EXPECT_EQ(engine_.m_acceptedFingerprints[engine_.m_strFingerprintKey].size(), 2u) << "recorded once";
    EXPECT_EQ(engine_.m_bConnectingCanceled, 0);
}

TEST_F(ServerCertGatewayTest, NoOrAClosedDialogCancelsTheLogin) {
    Serve("self-signed-2");
    for (ScriptedRunner::Step step : {ScriptedRunner::Press(tessolink::session::kNoButton), ScriptedRunner::Closed()}) {
        LoginWithAnotherKnownCertificate();
        engine_.m_bTrustServerCert = 1;
        engine_.m_bConnectingCanceled = 0;
        auto mark = std::make_shared<CertificateCheckMark>();
        Attempt(mark, true);
        ASSERT_TRUE(mark->Refused());
        runner_->Add(step);
        EXPECT_EQ(engine_.ResolveRefusedServerCert(*mark), 0);
        EXPECT_EQ(engine_.m_bConnectingCanceled, 1);
        EXPECT_EQ(engine_.m_bTrustServerCert, 0);
        EXPECT_EQ(engine_.m_acceptedFingerprints[engine_.m_strFingerprintKey].size(), 1u);
    }
    EXPECT_EQ(gateway_->RequestCount(), 0u);
}

TEST_F(ServerCertGatewayTest, ATrustedCertificatePassesAndIsRecordedWithItsOpensslFingerprint) {
    Serve("server");
    LoginWithAnotherKnownCertificate();
    auto mark = std::make_shared<CertificateCheckMark>();
    engine_.m_bCertWarningAccepted = 0;
    wintest::RequestOptions options;
    options.path = u"/remote/info";
    options.beforeSend = [&](HINTERNET request) { EXPECT_TRUE(engine_.InstallServerCertCheck(request, mark)); };
    std::array<BYTE, 20> taken{};
    options.afterSent = [&](HINTERNET request) {
        DWORD capacity = 20;
        engine_.GetServerCertFingerprint(taken.data(), capacity, request);
        EXPECT_EQ(engine_.CheckFirstRequestServerCert(request), 1);
    };
    EXPECT_TRUE(wintest::RunRequest(connect_, options).complete);
    EXPECT_FALSE(mark->Refused());
    EXPECT_EQ(Hex(taken), Expected("server"));
    EXPECT_EQ(engine_.m_acceptedFingerprints[engine_.m_strFingerprintKey].size(), 2u) << "a trusted new one, silently";
    EXPECT_TRUE(runner_->ShownDialogs().empty());
}

TEST_F(ServerCertGatewayTest, ARevokedCertificateGetsTheMessageAndNeverTheDialog) {
    engine_.ApplyServerCertLoginRule();
    runner_->Add(ScriptedRunner::Press(IDOK));
    EXPECT_EQ(engine_.DecideServerCertFailure(nullptr, 0x24), SecureFailureOutcome::Revoked);
    ASSERT_EQ(ShownKinds(), std::vector<std::u16string>{u"MessageBox"});
    EXPECT_EQ(runner_->ShownDialogs()[0].title, u"Security Alert");
    EXPECT_EQ(runner_->ShownDialogs()[0].text,
              u"The security certificate for this site has been revoked.\nThis site should not be trusted.");
    EXPECT_EQ(runner_->ShownDialogs()[0].buttons, std::vector<int>{IDOK});
    EXPECT_EQ(engine_.m_bAcceptServerCert, 0);
}

TEST_F(ServerCertGatewayTest, RequestSourceFiveAsksInTheUserSessionAndNeverShowsTheDialog) {
    auto messenger = std::make_shared<SessionMessengerDouble>();
    standin::SetSessionMessenger(messenger);
    engine_.m_dwRequestSource = 5;
    engine_.SetShadowMode(true, 7);
    struct Case {
        DWORD answer;
        bool reachable;
        int result;
        int canceled;
    } cases[] = {
        {IDYES, true, 1, 0}, {IDNO, true, 0, 1}, {IDTIMEOUT, true, 0, 0}, {IDYES, false, 0, 0},
    };
    for (const Case& c : cases) {
        messenger->answer = c.answer;
        messenger->reachable = c.reachable;
        engine_.m_bConnectingCanceled = 0;
        EXPECT_EQ(engine_.ShowServerCerttificateWarningMessage(nullptr, 0x8), c.result) << c.answer;
        EXPECT_EQ(engine_.m_bConnectingCanceled, c.canceled) << c.answer;
    }
    ASSERT_EQ(messenger->seen.size(), 4u);
    EXPECT_EQ(messenger->seen[0].sessionId, 7u) << "the session IsShadowMode reports";
    EXPECT_EQ(messenger->seen[0].title, u"Security Alert");
    EXPECT_EQ(messenger->seen[0].text,
              u"The server certificate issuer for this site is untrusted or unknown. Do you wish to proceed?");
    EXPECT_EQ(messenger->seen[0].style, 0x34u);
    EXPECT_EQ(messenger->seen[0].timeoutSeconds, 300u) << "the user-answer time";
    EXPECT_TRUE(runner_->ShownDialogs().empty());
}

TEST_F(ServerCertGatewayTest, StrictValidationNeverAsksAndNeverCancels) {
    ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::StrictServerCertValidation, true));
    auto messenger = std::make_shared<SessionMessengerDouble>();
    standin::SetSessionMessenger(messenger);
    for (DWORD source : {0u, 5u}) {
        engine_.m_dwRequestSource = source;
        engine_.ApplyServerCertLoginRule();
        EXPECT_EQ(engine_.DecideServerCertFailure(nullptr, 0x8), SecureFailureOutcome::Refused);
        EXPECT_EQ(engine_.m_bConnectingCanceled, 0);
    }
    EXPECT_TRUE(runner_->ShownDialogs().empty());
    EXPECT_TRUE(messenger->seen.empty());
}

}  // namespace
