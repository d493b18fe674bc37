// Server trust, client certificates and certificate contexts through the stand-in against the gateway
// double serving each certificate of the test PKI.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/crypt/cert_chain.h"
#include "platform/crypt/cert_user_store.h"
#include "platform/crypt/crypt_ui.h"
#include "platform/suite/utilsdll/certificates.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"
#include "tests/winhttp/gateway_fixture.h"

namespace wintest {
namespace {

// A test varies three things: Serve changes the certificate the gateway shows, Reopen changes the
// settings and the host name asked for, and Get changes the ignore bits and revocation checking of
// one request.
class TrustTest : public GatewayTest {
protected:
    // The base fixture's session was opened without CRLs, so it is replaced by one that has them.
    void SetUp() override {
        GatewayTest::SetUp();
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        settings.crlFiles = {testpki::Path("crl.pem"), testpki::Path("stale-crl.pem")};
        Reopen(settings, u"localhost");
    }

    // connect_ may be null here, as Serve has already closed it, but session_ must be open. Since
    // a session keeps the settings of its opening, each change of settings needs this call.
    void Reopen(const standin::winhttp::Settings& settings, const char16_t* host) {
        if (connect_ != nullptr) WinHttpCloseHandle(connect_);
        WinHttpCloseHandle(session_);
        standin::winhttp::SetSettingsForTesting(settings);
        session_ = OpenSession();
        connect_ = WinHttpConnect(session_, host, static_cast<INTERNET_PORT>(gateway_->Port()), 0);
        ASSERT_NE(connect_, nullptr);
    }

    void Serve(const std::string& name, peers::ClientCertMode mode = peers::ClientCertMode::None) {
        // The client's idle connections go first, so the old double is not kept waiting on them.
        WinHttpCloseHandle(connect_);
        connect_ = nullptr;
        // The new gateway counts requests and handshakes from zero and knows none of the earlier
        // replies, so the page is registered again after it.
        StartGateway(testpki::Path(name + ".pem"), testpki::Path(name + ".key"), mode);
        gateway_->Reply("/remote/info", Page("<info/>"));
        // Carries over whatever the test installed last. A test can therefore set its CRLs or
        // anchors once and serve several certificates under them.
        standin::winhttp::Settings settings = standin::winhttp::CurrentSettings();
        Reopen(settings, u"localhost");
    }

    // With ignoreFlags 0 the security option is not set at all, which is the default a caller
    // gets.
    RequestOutcome Get(DWORD ignoreFlags, bool revocation) {
        RequestOptions options;
        options.path = u"/remote/info";
        options.setSecurityFlags = ignoreFlags != 0;
        options.securityFlags = ignoreFlags;
        options.revocation = revocation;
        return RunRequest(connect_, options);
    }
};

// The expected fingerprint comes from the openssl tool, so the code under test is not compared
// with itself. The path is put in single quotes and must contain none. If the tool cannot be run
// or prints nothing, the result is empty.
std::string OpensslSha1(const std::string& pem) {
    std::string command = "openssl x509 -noout -fingerprint -sha1 -in '" + pem + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[256] = {};
    std::string text = fgets(line, sizeof line, pipe) != nullptr ? line : "";
    pclose(pipe);
    std::string hex;
    // Keeps the hex digits after the equals sign in lower case, so "...=AB:0C" becomes "ab0c".
    // With no equals sign, find gives npos, and npos + 1 wraps to 0, which takes the whole text.
    for (char c : text.substr(text.find('=') + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
}

// A row with flags 0 must succeed at the first request, and a row with ignoreFlags 0 makes no
// second one.
struct FixtureCase {
    const char* name;
    const char* certificate;
    bool revocation;
    DWORD flags;        // delivered without ignore bits
    DWORD ignoreFlags;  // with these set...
    DWORD flagsIgnoring;  // ...what is still delivered (0: the request goes through)
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class FixtureTableTest : public TrustTest, public testing::WithParamInterface<FixtureCase> {};

// Each row makes up to two requests against one gateway: the first without ignore bits, the second
// with the row's bits. The request count carries over between them, which is how the second half
// can tell that the first request never arrived.
TEST_P(FixtureTableTest, FlagsBeforeTheFirstByteAndTheIgnoreBitThatAcceptsIt) {
    const FixtureCase& c = GetParam();
    Serve(c.certificate);
    RequestOutcome refused = Get(0, c.revocation);
    if (c.flags == 0) {
        ASSERT_TRUE(refused.complete) << refused.error;
        EXPECT_EQ(refused.body, "<info/>");
    } else {
        // An exact comparison, so one additional flag fails the row as well as a missing one.
        EXPECT_EQ(refused.secureFlags, c.flags);
        EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
        EXPECT_EQ(refused.errorApi, API_SEND_REQUEST);
        EXPECT_FALSE(refused.sent);
        EXPECT_EQ(gateway_->RequestCount(), 0u) << "no request byte before the certificate decision";
        EXPECT_EQ(refused.serverCertSha1, OpensslSha1(testpki::Path(std::string(c.certificate) + ".pem")))
            << "the refused certificate can be shown";
    }
    if (c.ignoreFlags == 0) return;
    RequestOutcome ignoring = Get(c.ignoreFlags, c.revocation);
    if (c.flagsIgnoring == 0) {
        EXPECT_TRUE(ignoring.complete) << ignoring.error;
        EXPECT_EQ(ignoring.secureFlags, 0u);
        // Exactly one: the refused attempt ended in the handshake, so only this request was
        // received.
        EXPECT_EQ(gateway_->RequestCount(), 1u);
    } else {
        EXPECT_EQ(ignoring.secureFlags, c.flagsIgnoring);
        EXPECT_EQ(ignoring.error, static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
        EXPECT_EQ(gateway_->RequestCount(), 0u);
    }
}

// Covers unknown CA, date, name and usage errors. Revocation results stay in force, as the Revoked
// and StaleCrl rows show.
constexpr DWORD kAll = SECURITY_FLAG_IGNORE_ALL_CERT_ERRORS;

// The numbers are WinHTTP's secure failure flags: 0x1 revocation check failed, 0x2 invalid
// certificate, 0x4 revoked, 0x8 unknown CA, 0x10 wrong name, 0x20 invalid date. RevokedAndExpired
// gives 0x4 + 0x20 = 0x24 at first; the ignore bits remove 0x20, so 0x4 remains and the request is
// still refused.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureTableTest,
    testing::Values(FixtureCase{"Trusted", "server", true, 0, 0, 0},
                    FixtureCase{"SelfSigned", "self-signed", true, 0x8, SECURITY_FLAG_IGNORE_UNKNOWN_CA, 0},
                    FixtureCase{"UnknownCa", "unknown-leaf", true, 0x8, SECURITY_FLAG_IGNORE_UNKNOWN_CA, 0},
                    FixtureCase{"Expired", "expired", true, 0x20, SECURITY_FLAG_IGNORE_CERT_DATE_INVALID, 0},
                    FixtureCase{"NotYetValid", "not-yet-valid", true, 0x20, SECURITY_FLAG_IGNORE_CERT_DATE_INVALID, 0},
                    FixtureCase{"WrongName", "wrong-name", true, 0x10, SECURITY_FLAG_IGNORE_CERT_CN_INVALID, 0},
                    FixtureCase{"WrongUsage", "wrong-usage", true, 0x2, SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE, 0},
                    FixtureCase{"DateIgnoredButNameNot", "wrong-name", true, 0x10, SECURITY_FLAG_IGNORE_CERT_DATE_INVALID, 0x10},
                    FixtureCase{"Revoked", "revoked", true, 0x4, kAll, 0x4},
                    FixtureCase{"RevokedAndExpired", "revoked-expired", true, 0x24, kAll, 0x4},
                    FixtureCase{"RevokedWithoutRevocationChecking", "revoked", false, 0, 0, 0},
                    FixtureCase{"StaleCrl", "stale-leaf", true, 0x1, kAll, 0x1},
                    FixtureCase{"StaleCrlWithoutRevocationChecking", "stale-leaf", false, 0, 0, 0}),
    [](const testing::TestParamInfo<FixtureCase>& param) { return param.param.name; });

// The request asks for revocation checking and the certificate is a revoked one, yet it passes:
// with no CRL configured there is nothing to check against. A broken CRL file is treated
// differently, as BrokenCrlTest shows.
TEST_F(TrustTest, NoRevocationFlagWithoutAConfiguredCrl) {
    Serve("revoked");
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    Reopen(settings, u"localhost");
    RequestOutcome outcome = Get(0, true);
    EXPECT_TRUE(outcome.complete) << outcome.secureFlags;
}

void CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    // The temporary output stream closes at the end of the statement, so the copy is complete when
    // the function returns.
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

TEST_F(TrustTest, AFolderOfPlainPemFilesIsTrustedAsItIs) {
    // As a user copies anchors in: plain names, no hash links, and a file that is no certificate.
    std::string folder = standin::RootPath("anchors");
    ASSERT_TRUE(standin::MakeDirectories(folder));
    CopyFile(testpki::Path("ca.pem"), folder + "/test-ca.pem");
    CopyFile(testpki::Path("stale-ca.pem"), folder + "/stale-ca.crt");
    std::ofstream(folder + "/README") << "anchors of the tests\n";
    // Emptied before the session is opened, so that the text examined below stems from this
    // folder.
    standin::debug_output::Clear();
    standin::winhttp::Settings settings;
    settings.trustAnchors = folder;
    Reopen(settings, u"localhost");
    // SetUp's gateway is still the one running, and it has no page for this path yet.
    gateway_->Reply("/remote/info", Page("<info/>"));
    RequestOutcome trusted = Get(0, true);
    EXPECT_TRUE(trusted.complete) << trusted.error << " flags " << trusted.secureFlags;
    // A file that holds no certificate is skipped with a trace line and does not spoil the folder:
    // the request above completed with the anchors beside it.
    EXPECT_NE(standin::debug_output::CapturedText().find("skipped " + folder + "/README"), std::string::npos)
        << standin::debug_output::CapturedText();
    // Serve keeps the folder as the trust setting. Revocation checking is off for this request, so
    // its result rests on the anchor alone.
    Serve("stale-leaf");
    EXPECT_EQ(Get(0, false).secureFlags, 0u) << "the second file's anchor is trusted too";
    Serve("unknown-leaf");
    EXPECT_EQ(Get(0, true).secureFlags, 0x8u) << "only the folder's anchors are trusted";
}

// traced is the start of the expected debug line; the test appends the path of the CRL file to it.
struct BrokenCrlCase {
    const char* name;
    const char* content;  // null: the file is missing
    const char* traced;
};

void PrintTo(const BrokenCrlCase& c, std::ostream* out) { *out << c.name; }

class BrokenCrlTest : public TrustTest, public testing::WithParamInterface<BrokenCrlCase> {};

// While the only CRL is unreadable, nobody can say whether the certificate is revoked. The result
// is therefore "revocation check failed" and a refusal, neither a pass nor the revoked flag.
TEST_P(BrokenCrlTest, FailsClosedOnTheCertificatesItMayCover) {
    const BrokenCrlCase& c = GetParam();
    std::string broken = standin::RootPath("broken-crl.pem");
    // For the Missing row nothing is written, so the configured path leads nowhere.
    if (c.content != nullptr) std::ofstream(broken) << c.content;
    standin::debug_output::Clear();
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    settings.crlFiles = {broken};
    // Reopened before Serve, because Serve takes over the settings currently installed, here those
    // with the broken file.
    Reopen(settings, u"localhost");
    Serve("revoked");
    RequestOutcome revoked = Get(0, true);
    EXPECT_EQ(revoked.secureFlags, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED);
    EXPECT_EQ(revoked.error, static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
    EXPECT_EQ(gateway_->RequestCount(), 0u);
    EXPECT_EQ(Get(kAll, true).secureFlags, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) << "no ignore bit covers it";
    std::string traced = standin::debug_output::CapturedText();
    EXPECT_NE(traced.find(std::string(c.traced) + broken), std::string::npos) << traced;
    EXPECT_TRUE(Get(0, false).complete) << "without revocation checking no CRL is consulted";

    // A certificate whose issuer's CRL did read is answered by that CRL.
    settings.crlFiles = {broken, testpki::Path("crl.pem")};
    // The same certificate now gets a definite answer: the flag changes from "check failed" to
    // "revoked", although the broken file is still in the list.
    Reopen(settings, u"localhost");
    EXPECT_EQ(Get(0, true).secureFlags, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED);
    Serve("server");
    EXPECT_TRUE(Get(0, true).complete);
}

// Missing fails at opening. The other two open but do not parse: one is plain text, the other has
// proper PEM markers around damaged content.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenCrlTest,
    testing::Values(BrokenCrlCase{"Missing", nullptr, "cannot open the CRL file "},
                    BrokenCrlCase{"NotPem", "this is no CRL\n", "cannot parse the CRL file "},
                    BrokenCrlCase{"DamagedPem", "-----BEGIN X509 CRL-----\nMIIBAAAA\n-----END X509 CRL-----\n",
                                  "cannot parse the CRL file "}),
    [](const testing::TestParamInfo<BrokenCrlCase>& param) { return param.param.name; });

TEST_F(TrustTest, IpLiteralIsCheckedAgainstTheCertificatesAddresses) {
    standin::winhttp::Settings settings = standin::winhttp::CurrentSettings();
    // The gateway still serves the "server" certificate from SetUp, which must therefore be valid
    // for the address as well as for localhost.
    Reopen(settings, u"127.0.0.1");
    gateway_->Reply("/remote/info", Page("<info/>"));
    EXPECT_TRUE(Get(0, true).complete);
    Serve("wrong-name");
    // Serve always ends with a connection to localhost, so the address has to be chosen again. The
    // expected 0x10 is the flag for a wrong name.
    Reopen(settings, u"127.0.0.1");
    EXPECT_EQ(Get(0, true).secureFlags, 0x10u);
}

// The first request leaves behind a connection that was accepted only thanks to its ignore bits.
// If the strict request took it over, it would skip the certificate decision and succeed.
TEST_F(TrustTest, AnAcceptedConnectionIsNeverReusedWithoutTheIgnoreBits) {
    Serve("self-signed");
    ASSERT_TRUE(Get(kAll, true).complete);
    RequestOutcome strict = Get(0, true);
    EXPECT_EQ(strict.secureFlags, 0x8u);
    EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_WINHTTP_SECURE_FAILURE));
    // Still only the first request: the strict one was refused before it sent anything.
    EXPECT_EQ(gateway_->RequestCount(), 1u);
    // The refusal leaves no lasting mark either; with the bits set the same server is accepted
    // again.
    ASSERT_TRUE(Get(kAll, true).complete);
}

// The callback sees a certificate only after the built-in checks have passed or their errors were
// ignored, and it has the last word. It also receives the flags that were ignored on the way.
TEST_F(TrustTest, TheCallersCertificateCheckRunsBeforeTheFirstByte) {
    struct CheckCase {
        const char* certificate;
        DWORD ignoreFlags;
        bool accept;
        DWORD expectIgnored;
    };
    // The third row ignores the unknown CA, so the check is told INVALID_CA. The fourth has two
    // errors, 0x24; ignoring the date leaves 0x4, so the request fails before the check could run.
    const CheckCase cases[] = {
        {"server", 0, true, 0},
        {"server", 0, false, 0},
        {"self-signed", kAll, true, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA},
        {"revoked-expired", SECURITY_FLAG_IGNORE_CERT_DATE_INVALID, true, 0},  // refused before the check
    };
    for (const CheckCase& c : cases) {
        // A new gateway for each row, so the request count starts at zero and no connection of an
        // earlier row is reused.
        Serve(c.certificate);
        std::string seen;
        // A value no row expects, so a check that never ran is not mistaken for one that was told
        // 0.
        DWORD ignored = 0xFFFFFFFFu;
        RequestOptions options;
        options.path = u"/remote/info";
        options.setSecurityFlags = true;
        options.securityFlags = c.ignoreFlags;
        options.revocation = true;
        // Captures the loop's locals by reference, so it must not be called after this pass of the
        // loop has ended.
        options.certificateCheck = [&](PCCERT_CONTEXT leaf, DWORD flags) {
            seen = standin::crypt::ContextSha1Hex(leaf);
            ignored = flags;
            return c.accept;
        };
        RequestOutcome outcome = RunRequest(connect_, options);
        std::string expected = OpensslSha1(testpki::Path(std::string(c.certificate) + ".pem"));
        if (std::string(c.certificate) == "revoked-expired") {
            EXPECT_TRUE(seen.empty()) << "a refused certificate is not offered to the check";
            EXPECT_EQ(outcome.secureFlags, 0x4u);
            continue;
        }
        EXPECT_EQ(seen, expected) << c.certificate;
        EXPECT_EQ(ignored, c.expectIgnored) << c.certificate;
        if (c.accept) {
            EXPECT_TRUE(outcome.complete) << c.certificate;
        } else {
            EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_WINHTTP_OPERATION_CANCELLED));
            EXPECT_EQ(gateway_->RequestCount(), 0u) << "nothing reached the server";
        }
    }
}

TEST_F(TrustTest, FingerprintOfTheServedCertificateOnNewAndReusedConnections) {
    Serve("server");
    std::string expected = OpensslSha1(testpki::Path("server.pem"));
    // 20 bytes make 40 hex digits. This also stops the test if openssl gave nothing, since two
    // empty strings would compare equal below.
    ASSERT_EQ(expected.size(), 40u);
    RequestOutcome first = Get(0, true);
    RequestOutcome second = Get(0, true);
    ASSERT_TRUE(first.complete && second.complete);
    // A single handshake for two requests means the second fingerprint cannot come from a
    // handshake of its own; it has to be known from the connection.
    EXPECT_EQ(gateway_->Handshakes(), 1u) << "the second request reused the connection";
    EXPECT_EQ(first.serverCertSha1, expected);
    EXPECT_EQ(second.serverCertSha1, expected);
}

TEST_F(TrustTest, ChainOptionAndChainBuildingGiveTheEndEntityFirst) {
    Serve("server");
    HINTERNET request = WinHttpOpenRequest(connect_, u"GET", u"/remote/info", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
    auto log = std::make_unique<RequestLog>();
    WinHttpSetStatusCallback(request, &RequestLog::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    PCCERT_CHAIN_CONTEXT early = nullptr;
    DWORD size = sizeof early;
    // Before the send there has been no handshake and hence no server certificate, so the query
    // must fail.
    EXPECT_FALSE(WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CHAIN_CONTEXT, &early, &size));
    ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, reinterpret_cast<DWORD_PTR>(log.get())));
    // Once the send is complete the handshake is over, which is what makes the two queries below
    // possible while the reply is still unread.
    ASSERT_EQ(log->Next(5000).status, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);

    PCCERT_CHAIN_CONTEXT chain = nullptr;
    size = sizeof chain;
    ASSERT_TRUE(WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CHAIN_CONTEXT, &chain, &size));
    ASSERT_EQ(chain->cChain, 1u);
    // Only a lower bound here, in contrast to the exact length demanded of the built chain below.
    ASSERT_GE(chain->rgpChain[0]->cElement, 1u);
    EXPECT_EQ(standin::crypt::ContextSha1Hex(chain->rgpChain[0]->rgpElement[0]->pCertContext),
              OpensslSha1(testpki::Path("server.pem")));
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus, 0u);
    // A chain obtained by the query is the caller's to free, as are the leaf context and the built
    // chain further down.
    CertFreeCertificateChain(chain);

    PCCERT_CONTEXT leaf = nullptr;
    size = sizeof leaf;
    ASSERT_TRUE(WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &leaf, &size));
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, leaf, nullptr, nullptr, &para, 0, nullptr, &built));
    EXPECT_EQ(built->rgpChain[0]->cElement, 2u) << "leaf and the test CA";
    EXPECT_EQ(built->TrustStatus.dwErrorStatus, 0u);
    EXPECT_EQ(standin::crypt::ContextSha1Hex(built->rgpChain[0]->rgpElement[1]->pCertContext),
              OpensslSha1(testpki::Path("ca.pem")));
    CertFreeCertificateChain(built);
    CertFreeCertificateContext(leaf);
    WinHttpCloseHandle(request);
    // The log is the request's callback context and is destroyed at the end of the test, so the
    // last callback must have come before that.
    EXPECT_TRUE(log->WaitForClosing(5000));
}

// Puts a file of the test PKI into the user's certificate store under the given name.
void AddToUserStore(const std::string& pkiFile, const std::string& storedAs) {
    std::string folder = standin::crypt::UserCertificateFolder();
    standin::MakeDirectories(folder);
    std::ifstream in(testpki::Path(pkiFile), std::ios::binary);
    std::ofstream(folder + "/" + storedAs, std::ios::binary) << in.rdbuf();
}

// The client certificate from the user's store, as the suite's certificate selector finds it.
PCCERT_CONTEXT UserClientCertificate() {
    AddToUserStore("client.p12", "client.p12");
    return standin::crypt::FindUserCertificate(R"({"subject":"tessolink-client"})");
}

// Choices 0 and 1 differ: never setting the option leaves the question open, while setting it to
// null answers it with "none". error and flags are the expected outcome, and seen tells whether
// the gateway received a certificate.
struct ClientCase {
    const char* name;
    peers::ClientCertMode mode;
    int choice;  // 0 never set, 1 no certificate, 2 the user's certificate
    DWORD error;
    DWORD flags;
    bool seen;
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

class ClientCertTest : public TrustTest, public testing::WithParamInterface<ClientCase> {};

// An open question fails the request with CLIENT_AUTH_CERT_NEEDED even if the server merely asks.
// The answer "none" is enough for a server that asks, but one that requires a certificate breaks
// off the handshake.
TEST_P(ClientCertTest, AskedCertificateRoads) {
    const ClientCase& c = GetParam();
    Serve("server", c.mode);
    PCCERT_CONTEXT certificate = UserClientCertificate();
    ASSERT_NE(certificate, nullptr);
    RequestOptions options;
    options.path = u"/remote/info";
    options.setClientCert = c.choice != 0;
    options.clientCert = c.choice == 2 ? certificate : nullptr;
    RequestOutcome outcome = RunRequest(connect_, options);
    // Freed only after the request has ended, because options holds the bare pointer.
    CertFreeCertificateContext(certificate);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.secureFlags, c.flags);
    if (c.error != 0) {
        EXPECT_EQ(gateway_->RequestCount(), 0u) << "failed before the request's first byte";
        return;
    }
    ASSERT_TRUE(outcome.complete);
    // Read from the gateway's side, so the check shows what reached the server and not just what
    // the client meant to send.
    std::vector<peers::RecordedRequest> requests = gateway_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].clientCertificate, c.seen);
    if (c.seen) {
        EXPECT_NE(requests[0].clientSubject.find("CN=tessolink-client"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ClientCertTest,
    testing::Values(ClientCase{"AskedNeverSet", peers::ClientCertMode::Request, 0, ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, 0, false},
                    ClientCase{"AskedNoCertificate", peers::ClientCertMode::Request, 1, 0, 0, false},
                    ClientCase{"AskedCertificate", peers::ClientCertMode::Request, 2, 0, 0, true},
                    ClientCase{"RequiredNeverSet", peers::ClientCertMode::Require, 0, ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, 0, false},
                    ClientCase{"RequiredNoCertificate", peers::ClientCertMode::Require, 1, ERROR_WINHTTP_SECURE_FAILURE,
                               WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, false},
                    ClientCase{"RequiredCertificate", peers::ClientCertMode::Require, 2, 0, 0, true},
                    ClientCase{"NotAskedNeverSet", peers::ClientCertMode::None, 0, 0, 0, false}),
    [](const testing::TestParamInfo<ClientCase>& param) { return param.param.name; });

// Certificate and key are stored as two files with a common base name, and a context that is found
// must carry the key all the same.
TEST(CertificateContext, HashPropertyProbeDuplicateAndBadInput) {
    ASSERT_TRUE(testpki::Ensure());
    AddToUserStore("client.pem", "a-client.pem");
    AddToUserStore("client.key", "a-client.key");
    std::string thumbprint = OpensslSha1(testpki::Path("client.pem"));

    struct SelectorCase {
        std::string selector;
        bool found;
    };
    // A selector may be a JSON object or a bare string, which can match a thumbprint, a file name
    // or a subject. When an object has two fields, the row that succeeds has both fitting. A value
    // of the wrong type and malformed JSON find nothing.
    const SelectorCase selectors[] = {
        {"{\"thumbprint\":\"" + thumbprint + "\"}", true},
        {thumbprint, true},
        {"a-client.pem", true},
        {"tessolink-client", true},
        {R"({"subject":"tessolink-client","file":"a-client.pem"})", true},
        {R"({"subject":"someone-else"})", false},
        {R"({"thumbprint": 7})", false},
        {"{not json", false},
        {"", false},
    };
    for (const SelectorCase& s : selectors) {
        PCCERT_CONTEXT found = standin::crypt::FindUserCertificate(s.selector);
        EXPECT_EQ(found != nullptr, s.found) << s.selector;
        if (found != nullptr) {
            EXPECT_EQ(standin::crypt::ContextSha1Hex(found), thumbprint);
            EXPECT_NE(standin::crypt::ContextKey(found), nullptr) << "a client certificate carries its key";
        }
        // Also reached with null for the rows that find nothing, which CertFreeCertificateContext
        // accepts.
        CertFreeCertificateContext(found);
    }

    PCCERT_CONTEXT context = standin::crypt::FindUserCertificate(thumbprint);
    ASSERT_NE(context, nullptr);
    DWORD size = 0;
    // A null buffer asks for the size only.
    ASSERT_TRUE(CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, nullptr, &size));
    EXPECT_EQ(size, 20u);
    // Half of the 20 bytes needed: the call fails with ERROR_MORE_DATA and writes the required
    // size back, so a caller can allocate and try again.
    BYTE small[10];
    size = sizeof small;
    EXPECT_FALSE(CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 20u);
    // A property the context does not have is a failure even when only its size is asked for.
    EXPECT_FALSE(CertGetCertificateContextProperty(context, 99, nullptr, &size));

    // Duplicating adds a reference and returns the same pointer. After the first free the context
    // must still be usable through copy, which the next call relies on, and each reference needs
    // its own free.
    PCCERT_CONTEXT copy = CertDuplicateCertificateContext(context);
    EXPECT_EQ(copy, context);
    CertFreeCertificateContext(context);
    // A context made from the encoded bytes alone must have the same fingerprint.
    PCCERT_CONTEXT fromDer = CertCreateCertificateContext(X509_ASN_ENCODING, copy->pbCertEncoded, copy->cbCertEncoded);
    ASSERT_NE(fromDer, nullptr);
    EXPECT_EQ(standin::crypt::ContextSha1Hex(fromDer), thumbprint);
    CertFreeCertificateContext(fromDer);
    CertFreeCertificateContext(copy);

    // Bytes that do not parse as a certificate give null, not an empty context.
    const BYTE garbage[] = {0x30, 0x03, 0x02, 0x01};
    EXPECT_EQ(CertCreateCertificateContext(X509_ASN_ENCODING, garbage, sizeof garbage), nullptr);
}

// Goes through the suite's entry point with UTF-16 text instead of calling the store directly. The
// client.p12 file has to yield the same certificate as client.pem, together with its key.
TEST(CertificateSelection, TheSuiteSelectorFindsTheUsersCertificateWithItsKey) {
    ASSERT_TRUE(testpki::Ensure());
    AddToUserStore("client.p12", "client.p12");
    PCCERT_CONTEXT found = Certificates_GetCertificateFromJSON(u"{\"subject\": \"tessolink-client\"}", 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(standin::crypt::ContextSha1Hex(found), OpensslSha1(testpki::Path("client.pem")));
    EXPECT_NE(standin::crypt::ContextKey(found), nullptr);
    CertFreeCertificateContext(found);
    EXPECT_EQ(Certificates_GetCertificateFromJSON(u"{\"subject\": \"nobody\"}", 0), nullptr);
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    // Null text gives null. So does a second argument of 1, even with a subject that is in the
    // store.
    EXPECT_EQ(Certificates_GetCertificateFromJSON(nullptr, 0), nullptr);
    EXPECT_EQ(Certificates_GetCertificateFromJSON(u"tessolink-client", 1), nullptr);
    EXPECT_NE(standin::crypt::UserCertificateFolder().find("/certificates/S-1-5-21-1000-1000-1000-1001"),
              std::string::npos);
}

TEST(CertificateViewer, ShowsSubjectIssuerValidityAndFingerprint) {
    ASSERT_TRUE(testpki::Ensure());
    AddToUserStore("server.pem", "server.pem");
    PCCERT_CONTEXT context = standin::crypt::FindUserCertificate("server.pem");
    ASSERT_NE(context, nullptr);
    std::u16string shownTitle;
    std::u16string shown;
    // Replaces the display, so the test gets the title and text that would have been shown.
    standin::crypt::SetCertificateViewerForTesting([&](const std::u16string& title, const std::u16string& summary) {
        shownTitle = title;
        shown = summary;
    });
    EXPECT_TRUE(CryptUIDlgViewContext(CERT_STORE_CERTIFICATE_CONTEXT, context, nullptr, u"Security Alert", 0, nullptr));
    // The viewer holds references to the two local strings and has to be removed before they go
    // out of scope.
    standin::crypt::SetCertificateViewerForTesting(nullptr);
    EXPECT_EQ(shownTitle, u"Security Alert");
    std::string text = standin::Utf16ToUtf8(shown);
    EXPECT_NE(text.find("Subject: O = Tessolink Tests, CN = localhost"), std::string::npos) << text;
    EXPECT_NE(text.find("Issuer: O = Tessolink Tests, CN = Tessolink Test CA"), std::string::npos) << text;
    EXPECT_NE(text.find("Valid to: "), std::string::npos);
    std::string hex = OpensslSha1(testpki::Path("server.pem"));
    // The viewer shows the digits in upper case while OpensslSha1 returns lower case, so the first
    // digit is converted; a decimal digit stays as it is. Only that digit is compared, which
    // leaves the separators open.
    EXPECT_NE(text.find("SHA-1: " + std::string(1, static_cast<char>(std::toupper(hex[0])))), std::string::npos) << text;
    CertFreeCertificateContext(context);
    // Without a certificate there is nothing to show, and the call reports failure.
    EXPECT_FALSE(CryptUIDlgViewContext(CERT_STORE_CERTIFICATE_CONTEXT, nullptr, nullptr, nullptr, 0, nullptr));
}

}  // namespace
}  // namespace wintest
