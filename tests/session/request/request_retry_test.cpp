// The engine's attempts against the gateway double with certificates switched per test: which failures
// are tried again, what the user is asked, and that nothing reaches a gateway whose certificate was not
// accepted. The attempts are counted as the double's TLS handshakes (a failed attempt leaves none of its
// connection behind, and no request).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/crypt/cert_user_store.h"
#include "platform/win32/root.h"
#include "tests/session/request/request_fixture.h"

namespace requesttest {
namespace {

constexpr const char16_t* kInfo = u"/remote/info";

class RetryTest : public RequestTest {
protected:
    void ServeInfo(const std::string& certificate, peers::ClientCertMode mode = peers::ClientCertMode::None,
                   bool withCrl = false) {
        Serve(certificate, mode, withCrl);
        gateway_->Reply("/remote/info", Page("<info/>"));
    }

    // A login that accepts certificate errors for the one certificate it knows, which is not `name`.
    void ServeToALoginThatAcceptedAnother(const std::string& name) {
        ServeInfo(name);
        engine_->m_bAcceptServerCert = 1;
        tessolink::session::CertFingerprint other{};
        other.fill(0x42);
        engine_->m_acceptedFingerprints[engine_->m_strFingerprintKey].push_back(other);
    }
};

TEST_F(RetryTest, AnUntrustedCertificateAcceptedIsTriedAgainIgnoringItsErrors) {
    ServeInfo("unknown-leaf");
    engine_->m_bFirstRequest = 1;
    AnswerWarning(true);
    PageResult result = Get(kInfo);
    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.page, "<info/>");
    EXPECT_EQ(gateway_->RequestCount(), 1u) << "the refused first attempt sent nothing";
    EXPECT_EQ(Handshakes(2), 2u);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(engine_->m_bAcceptServerCert, 1);
    EXPECT_EQ(engine_->m_bCertWarningAccepted, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
    EXPECT_EQ(engine_->m_acceptedFingerprints[engine_->m_strFingerprintKey].size(), 1u);

    // The next request of the login is accepted without a question: same certificate.
    EXPECT_EQ(Get(kInfo).rc, 1);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(gateway_->RequestCount(), 2u);
}

TEST_F(RetryTest, AnUntrustedCertificateRefusedEndsTheCallWithNothingSent) {
    ServeInfo("unknown-leaf");
    AnswerWarning(false);
    PageResult result = Get(kInfo);
    EXPECT_EQ(result.rc, 0);
    EXPECT_EQ(gateway_->RequestCount(), 0u);
    EXPECT_EQ(Handshakes(1), 1u);
    EXPECT_EQ(engine_->m_bTrustServerCert, 0);
    EXPECT_EQ(engine_->m_bConnectingCanceled, 1);
}

// A login that already accepts certificate errors meets a certificate it has not seen: the check before
// the first byte stops the request, and the question comes on the request's own thread.
TEST_F(RetryTest, AnotherCertificateWithErrorsIsAskedAboutBeforeAnyByteGoes) {
    ServeToALoginThatAcceptedAnother("self-signed-2");

    AnswerWarning(true);
    PageResult yes = Get(kInfo);
    EXPECT_EQ(yes.rc, 1);
    EXPECT_EQ(gateway_->RequestCount(), 1u);
    EXPECT_EQ(Handshakes(3), 3u) << "refused, stopped before the first byte, accepted";
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(engine_->m_acceptedFingerprints[engine_->m_strFingerprintKey].size(), 2u);

    // Known now: no question.
    EXPECT_EQ(Get(kInfo).rc, 1);
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(RetryTest, AnotherCertificateRefusedCancelsWithNothingSent) {
    ServeToALoginThatAcceptedAnother("self-signed-2");
    AnswerWarning(false);
    EXPECT_EQ(Get(kInfo).rc, 0);
    EXPECT_EQ(gateway_->RequestCount(), 0u);
    EXPECT_EQ(engine_->m_bTrustServerCert, 0);
    EXPECT_EQ(engine_->m_bConnectingCanceled, 1);
    EXPECT_EQ(engine_->m_acceptedFingerprints[engine_->m_strFingerprintKey].size(), 1u);
}

TEST_F(RetryTest, ARevokedCertificateShowsTheBoxAndIsNotTriedAgain) {
    ServeInfo("revoked", peers::ClientCertMode::None, true);
    EXPECT_EQ(Get(kInfo).rc, 0);
    EXPECT_EQ(gateway_->RequestCount(), 0u);
    EXPECT_EQ(Handshakes(1), 1u);
    std::vector<standin::mfc::ScriptedRunner::Shown> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, u"Security Alert");
    EXPECT_EQ(shown[0].text, u"The security certificate for this site has been revoked.\nThis site should not be trusted.");
}

// Revoked and expired: never offered for acceptance, whatever else is wrong with it.
TEST_F(RetryTest, ARevokedCertificateWithOtherErrorsIsStillRevoked) {
    ServeInfo("revoked-expired", peers::ClientCertMode::None, true);
    EXPECT_EQ(Get(kInfo).rc, 0);
    EXPECT_EQ(Handshakes(1), 1u);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].title, u"Security Alert");
    EXPECT_EQ(engine_->m_bAcceptServerCert, 0);
}

// A certificate fault the user cannot accept: three attempts, no question, nothing sent.
TEST_F(RetryTest, ASecureFailureWithoutAWarningUsesUpTheAttempts) {
    ServeInfo("wrong-usage");
    EXPECT_EQ(Get(kInfo).rc, 0);
    EXPECT_EQ(gateway_->RequestCount(), 0u);
    EXPECT_EQ(Handshakes(3), 3u);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(RetryTest, WithoutAConnectionEveryAttemptFailsAtOnce) {
    std::string page;
    std::string cookie;
    std::string type;
    EXPECT_EQ(engine_->GetWebPage(nullptr, u"GET", kInfo, 0, nullptr, 0, page, cookie, type, nullptr, 0, nullptr, 1), 0);
    EXPECT_EQ(gateway_->RequestCount(), 0u);
}

void AddClientCertificateToUserStore() {
    std::string folder = standin::crypt::UserCertificateFolder();
    standin::MakeDirectories(folder);
    std::ifstream in(testpki::Path("client.p12"), std::ios::binary);
    std::ofstream(folder + "/client.p12", std::ios::binary) << in.rdbuf();
}

struct ClientCase {
    const char* name;
    peers::ClientCertMode mode;
    bool configured;
    int rc;
    bool seen;  // the double saw the certificate
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

class ClientCertificateTest : public RetryTest, public testing::WithParamInterface<ClientCase> {};

TEST_P(ClientCertificateTest, TheSecondAttemptAnswersTheServersQuestion) {
    const ClientCase& c = GetParam();
    ServeInfo("server", c.mode);
    if (c.configured) {
        AddClientCertificateToUserStore();
        engine_->m_strCert = uR"({"subject":"tessolink-client"})";
    }
    PageResult result = Get(kInfo);
    EXPECT_EQ(result.rc, c.rc);
    std::vector<peers::RecordedRequest> seen = gateway_->Requests();
    if (c.rc == 0) {
        EXPECT_TRUE(seen.empty());
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].clientCertificate, c.seen);
    // The certificate is looked up only when a server asks for one.
    EXPECT_EQ(engine_->m_pClientCert != nullptr, c.configured && c.mode != peers::ClientCertMode::None);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ClientCertificateTest,
    testing::Values(ClientCase{"AskedAndSet", peers::ClientCertMode::Request, true, 1, true},
                    ClientCase{"AskedAndAbsent", peers::ClientCertMode::Request, false, 1, false},
                    ClientCase{"RequiredAndSet", peers::ClientCertMode::Require, true, 1, true},
                    ClientCase{"RequiredAndAbsent", peers::ClientCertMode::Require, false, 0, false},
                    ClientCase{"NotAsked", peers::ClientCertMode::None, true, 1, false}),
    [](const testing::TestParamInfo<ClientCase>& param) { return param.param.name; });

}  // namespace
}  // namespace requesttest
