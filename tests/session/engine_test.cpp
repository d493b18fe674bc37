/*
 * Checks the session engine's state outside a login: what a new engine holds, how the host's
 * inputs are stored, how error codes fall into classes, what BaseInit resets and how destruction
 * winds down. Most tests set the engine's public fields directly, call one method and read the
 * fields back. Tests with an open agent run against a double of the tunnel service, whose recorded
 * requests show whether a disconnect was sent. Those about waiting put the clock in manual mode,
 * where time passes only when the test advances it, so a wait that should not happen would hang.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <thread>

#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/mutexes.h"
#include "platform/win32/named_objects.h"
#include "platform/win32/object_names.h"
#include "platform/win32/process.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "tests/options/options_fixture.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"

namespace {

using options_fixture::ActAs;
using options_fixture::Role;
using sessiontest::RecordingEngine;
namespace layout = tessolink::config::layout;

// A self-signed certificate's context, as the request engine would cache for a client certificate.
PCCERT_CONTEXT MakeCertificateContext() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(certificate, 2);
    // Valid from now for 3600 seconds, relative to the time of the run, so the certificate cannot
    // expire in the source tree.
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    // The first -1 lets the library measure the string, the second appends the entry at the end of
    // the name.
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("client"), -1, -1, 0);
    // The issuer is copied from the subject, so the subject must be filled in first.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    X509_set_pubkey(certificate, key);
    // Signing comes last, because the signature covers the fields set above.
    X509_sign(certificate, key, EVP_sha256());
    PCCERT_CONTEXT context = standin::crypt::CreateContext(certificate, key);
    // Drops this function's own references; the caller gets only the context and hands it to an
    // engine, which releases it.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

TEST(SessionEngine, ANewEngineIsIdleWithEveryFieldDefined) {
    RecordingEngine engine;
    // Not zero, so that the zeros below prove GetTraffic writes both values.
    ULONGLONG first = 7;
    ULONGLONG second = 7;
    engine.GetTraffic(first, second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(engine.GetConnectionTime(), 0);
    EXPECT_EQ(engine.GetHostCheckInterval(), 0);
    EXPECT_EQ(engine.TrustServerCert(), 0);
    EXPECT_EQ(engine.m_dwRequestSource, 4u);
    EXPECT_EQ(engine.m_dwVPNType, kesvavpn::SSL_USER_LOGIN);
    // The flags are added up to check them together; a failure shows the sum, not which flag was
    // set.
    EXPECT_EQ(engine.m_bConnected + engine.m_bWebSessionActive + engine.m_bKesvaSslvpnInitOk, 0);
    DWORD session = 0xFFFF;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(engine.m_dwShadowSessionId, session) << "the process's own session outside shadow mode";
    EXPECT_EQ(engine.m_abGatewayFingerprint, (std::array<unsigned char, 20>{}));
    EXPECT_EQ(engine.m_dwProcessId, GetCurrentProcessId());
    EXPECT_EQ(engine.m_strProcessIdA, std::to_string(GetCurrentProcessId()));
    // The wide form must hold the same digits as the narrow one.
    EXPECT_EQ(engine.m_strProcessIdW, standin::Utf8ToUtf16(engine.m_strProcessIdA));
    EXPECT_NE(engine.m_hStopEvent, nullptr);
    EXPECT_NE(engine.m_hWebSessionEvent, nullptr);
    // Agent, daemon controller, host-check thread and client certificate do not exist until
    // something needs them, so code that uses them has to expect null.
    EXPECT_EQ(engine.m_pSslvpnAgent, nullptr);
    EXPECT_EQ(engine.m_pDaemonController, nullptr);
    EXPECT_EQ(engine.m_hHostCheckThread, nullptr);
    EXPECT_EQ(engine.m_pClientCert, nullptr);
    EXPECT_TRUE(engine.StatusCodes().empty());
}

// Two engines in one process open the same event: what one sets or resets, the other sees. Closing
// one engine's handle therefore does not end the event while another engine holds it.
TEST(SessionEngine, TheWebSessionEventIsOneManualResetEventForEveryEngine) {
    RecordingEngine first;
    RecordingEngine second;
    ASSERT_TRUE(SetEvent(first.m_hWebSessionEvent));
    EXPECT_EQ(WaitForSingleObject(second.m_hWebSessionEvent, 0), WAIT_OBJECT_0);
    // With an auto-reset event the first wait would have consumed the signal and this one would
    // time out.
    EXPECT_EQ(WaitForSingleObject(second.m_hWebSessionEvent, 0), WAIT_OBJECT_0) << "stays set: manual reset";
    // Reset through the second engine and read through the first, which shows the sharing in the
    // other direction and leaves the event clear.
    ASSERT_TRUE(ResetEvent(second.m_hWebSessionEvent));
    EXPECT_EQ(WaitForSingleObject(first.m_hWebSessionEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(SessionEngine, TheBaseSlotsAnswerNothingAndTouchNothing) {
    // The base class itself, not the recording engine, so the calls reach the default bodies a
    // host overrides.
    CSslvpnBase engine;
    CString out(u"untouched");
    CString second(u"untouched");
    // Each output starts at 5; if none is written, the four add up to 20 in the last check.
    int skipped = 5;
    int save = 5;
    DWORD button = 5;
    DWORD session = 5;
    engine.UpdateConnectingStatus(10);
    EXPECT_EQ(engine.GetRSANewPin(u"m", out, u"c"), 0);
    EXPECT_EQ(engine.GetNewPin(u"m", out, u"c", 1, &skipped), 0);
    EXPECT_EQ(engine.GetProxyAuthenticationInformation(out, second, CString(u"proxy"), save, u"c"), 0);
    EXPECT_EQ(engine.GetTokenCode(u"m", out, &button, u"c"), 0);
    EXPECT_EQ(engine.IsProxyAuthDlgCancelClicked(), 0);
    // The setter keeps nothing in the base class: a host that wants the cancel click remembered
    // has to override both.
    engine.SetProxyAuthDlgCancelClicked(1);
    EXPECT_EQ(engine.IsProxyAuthDlgCancelClicked(), 0);
    EXPECT_EQ(engine.IsShadowMode(session), 0);
    engine.CancelGetTokenCode();
    EXPECT_EQ(out, u"untouched");
    EXPECT_EQ(second, u"untouched");
    EXPECT_EQ(skipped + save + static_cast<int>(button) + static_cast<int>(session), 20);
}

TEST(SessionEngine, TheTestEngineRecordsStatusCodesAndAnswersPromptsAsScripted) {
    RecordingEngine engine;
    // The calls go through a base reference, as the engine makes them, so they arrive at the
    // recording engine only by virtual dispatch.
    CSslvpnBase& base = engine;
    base.UpdateConnectingStatus(kConnectingAddressAccepted);
    base.UpdateConnectingStatus(kConnectingGatewayReachable);
    // The first 1 is the prompt's return value and the last 2 the button. An answer serves one
    // prompt, so the second call finds none and returns 0, yet it is recorded all the same.
    engine.Answer(sessiontest::Prompt::TokenCode, {1, u"123456", u"", 0, 0, 2});
    CString code;
    DWORD button = 0;
    EXPECT_EQ(base.GetTokenCode(u"Enter the code", code, &button, u"Office"), 1);
    EXPECT_EQ(code, u"123456");
    EXPECT_EQ(button, 2u);
    EXPECT_EQ(base.GetTokenCode(u"again", code, &button, u"Office"), 0) << "nothing scripted: not answered";
    EXPECT_EQ(engine.StatusCodes(), (std::vector<DWORD>{10, 20}));
    ASSERT_EQ(engine.PromptCalls().size(), 2u);
    EXPECT_EQ(engine.PromptCalls()[0].message, u"Enter the code");
    EXPECT_EQ(engine.PromptCalls()[0].connectionName, u"Office");
}

TEST(SessionEngine, TheHostsInputsRoundTrip) {
    RecordingEngine engine;
    engine.SetVPNCookie(u"SVPNCOOKIE=abc");
    EXPECT_EQ(std::u16string(engine.m_strExternalCookie), u"SVPNCOOKIE=abc");
    EXPECT_EQ(engine.m_bHasExternalCookie, 1);
    // Null and the empty string must both clear an input. The cast gives the list one element
    // type, which nullptr alone would not allow.
    for (const char16_t* none : {static_cast<const char16_t*>(nullptr), u""}) {
        engine.SetVPNCookie(none);
        EXPECT_TRUE(engine.m_strExternalCookie.empty());
        EXPECT_EQ(engine.m_bHasExternalCookie, 0);
        // Filled first in each round, so that the clearing has something to remove.
        engine.SetSAMLFormData(u"form");
        engine.SetSAMLFormData(none);
        EXPECT_TRUE(engine.m_strSAMLFormData.empty());
        engine.SetRemoteInfo(u"info");
        engine.SetRemoteInfo(none);
        EXPECT_TRUE(engine.m_strRemoteInfo.empty());
    }
    engine.SetSAMLFormData(u"SAMLResponse=x");
    EXPECT_EQ(engine.m_strSAMLFormData, u"SAMLResponse=x");
    // A shorter replacement leaves nothing of the old credential behind its end.
    engine.SetSAMLFormData(u"Bearer a-long-token-of-the-last-login");
    // The new value is 8 characters long, while "token" began at offset 14 of the old one.
    // Assigning a shorter string alone would leave it in the buffer behind the new end.
    engine.SetSAMLFormData(u"Bearer b");
    // Views the buffer up to its capacity and not just its size, since leftovers would lie beyond
    // the size.
    EXPECT_EQ(std::u16string_view(engine.m_strSAMLFormData.data(), engine.m_strSAMLFormData.capacity())
                  .find(u"token"),
              std::u16string_view::npos);
    engine.SetVPNType(kesvavpn::SSL_AZURE_AUTOLOGIN);
    EXPECT_EQ(engine.m_dwVPNType, 4u);
    engine.SetDualStack(2);
    EXPECT_EQ(engine.m_dwDualStackMode, 2u);
    int window = 0;
    engine.SetHWND(&window);
    EXPECT_EQ(engine.GetHWND(), &window);

    EXPECT_EQ(engine.IsConnectionWithoutReauth(), 0);
    // Any nonzero value is stored as 1, so callers may compare the getter's result with 1.
    engine.SetConnectionWithoutReauth(7);
    EXPECT_EQ(engine.IsConnectionWithoutReauth(), 1);
    engine.SetConnectionWithoutReauth(0);
    EXPECT_EQ(engine.IsConnectionWithoutReauth(), 0);
    engine.m_infoXml.m_dwSessionTimeout = 900;
    EXPECT_EQ(engine.GetSessionTimeout(), 900u);

    engine.m_strUser = u"alice";
    CString user;
    engine.GetUsername(user);
    EXPECT_EQ(user, u"alice");
    engine.m_nConnectionTime = 42;
    // Too large for 32 bits: a counter cut to a DWORD on the way would come back as 0.
    engine.m_ullTraffic1 = 1ull << 33;
    engine.m_ullTraffic2 = 5;
    ULONGLONG first = 0;
    ULONGLONG second = 0;
    engine.GetTraffic(first, second);
    EXPECT_EQ(engine.GetConnectionTime(), 42);
    EXPECT_EQ(first, 1ull << 33);
    EXPECT_EQ(second, 5u);
    engine.m_bConnected = 1;
    engine.ResetConnectionStatus();
    EXPECT_EQ(engine.m_bConnected, 0);
    // Set by hand to show that the start of the connect thread takes the value from the option
    // store again and overwrites what the field held.
    engine.m_bKeepConnectionAlive = 1;
    engine.OnConnectThreadStarted();
    EXPECT_EQ(engine.m_bKeepConnectionAlive, 0) << "the option store keeps the automatic reconnect off";
    engine.ObtainThreadInput();  // no window has the focus here: nothing to attach
    engine.OnCloseAndExit();
    // Needs no engine; here, as with the two calls before it, the test shows only that it returns.
    CSslvpnBase::ReloadApplicationLogLevel();
}

// An error code, whether a token had been requested, and the answer expected from each class test.
struct ErrorCase {
    int code;
    // Part of the input, because the same code can change its class with it: -7200 is a credential
    // error only when no token was requested.
    int tokenRequested;
    int credential, cookie, qorsn, kvg, internal, hostCheck, token;
};

class ErrorClasses : public ::testing::TestWithParam<ErrorCase> {};

// Each class test is asked about each code, so a code that slips into a second class fails as
// surely as one missing from its own.
TEST_P(ErrorClasses, EachCodeBelongsToItsClassesOnly) {
    const ErrorCase& c = GetParam();
    RecordingEngine engine;
    engine.m_nLastError = c.code;
    engine.m_bTokenRequested = c.tokenRequested;
    EXPECT_EQ(engine.IsCredentialError(), c.credential);
    EXPECT_EQ(engine.IsCookieError(), c.cookie);
    EXPECT_EQ(engine.IsQorSnError(), c.qorsn);
    EXPECT_EQ(engine.IsKvgError(), c.kvg);
    EXPECT_EQ(engine.IsInternalError(), c.internal);
    EXPECT_EQ(engine.IsHostCheckError(), c.hostCheck);
    EXPECT_EQ(engine.IsTokenError(), c.token);
}

// Test names may not contain a minus sign, so -7200 becomes code7200. The suffix keeps the two
// -7200 cases apart, as names within a suite must be unique.
std::string CaseName(const ::testing::TestParamInfo<ErrorCase>& info) {
    return "code" + std::to_string(-info.param.code) + (info.param.tokenRequested != 0 ? "_token" : "");
}

// The rows also pin the gaps: -20104 and -20113 lie among the internal errors but belong to no
// class, and -7002 stands just before the host-check errors -7003 to -7006 without being one.
// Extending a range in the engine would break these rows.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorClasses,
    ::testing::Values(ErrorCase{0, 0, 0, 0, 0, 0, 0, 0, 0}, ErrorCase{-7200, 0, 1, 0, 0, 0, 0, 0, 0},
                      ErrorCase{-7200, 1, 0, 0, 0, 0, 0, 0, 0}, ErrorCase{-7213, 0, 0, 1, 0, 0, 0, 0, 0},
                      ErrorCase{-7211, 0, 0, 0, 1, 0, 0, 0, 0}, ErrorCase{-7007, 0, 0, 0, 1, 0, 0, 0, 0},
                      ErrorCase{-455, 0, 0, 0, 0, 1, 0, 0, 0}, ErrorCase{-20101, 0, 0, 0, 0, 0, 1, 0, 0},
                      ErrorCase{-20102, 0, 0, 0, 0, 0, 1, 0, 0}, ErrorCase{-20103, 0, 0, 0, 0, 0, 1, 0, 0},
                      ErrorCase{-20104, 0, 0, 0, 0, 0, 0, 0, 0}, ErrorCase{-20105, 0, 0, 0, 0, 0, 1, 0, 0},
                      ErrorCase{-20106, 0, 0, 0, 0, 0, 1, 0, 0}, ErrorCase{-20107, 0, 0, 0, 0, 0, 1, 0, 0},
                      ErrorCase{-20113, 0, 0, 0, 0, 0, 0, 0, 0}, ErrorCase{-20199, 0, 0, 0, 0, 0, 1, 0, 0},
                      ErrorCase{-7002, 0, 0, 0, 0, 0, 0, 0, 0}, ErrorCase{-7003, 0, 0, 0, 0, 0, 0, 1, 0},
                      ErrorCase{-7004, 0, 0, 0, 0, 0, 0, 1, 0}, ErrorCase{-7005, 0, 0, 0, 0, 0, 0, 1, 0},
                      ErrorCase{-7006, 0, 0, 0, 0, 0, 0, 1, 0}, ErrorCase{-7105, 1, 0, 0, 0, 0, 0, 0, 1},
                      ErrorCase{-7203, 0, 0, 0, 0, 0, 0, 0, 1}),
    CaseName);

TEST(SessionEngine, BaseInitResetsTheConnectionAndCanBeCalledAgain) {
    // The engine is filled as after a used connection: flags, counters, error texts, secrets and
    // held objects.
    RecordingEngine engine;
    engine.SetVPNCookie(u"host cookie");
    engine.m_bConnected = 1;
    engine.m_bNoAutoReconnect = 1;
    engine.m_bKesvaSslvpnInitOk = 1;
    engine.m_bConnectingCanceled = 1;
    engine.m_nConnectionTime = 9;
    engine.m_ullTraffic1 = 9;
    engine.m_nReconnectTries = 3;
    engine.m_nHostCheckInterval = 60;
    engine.m_dwKvgErrno = 12;
    engine.m_strKvgErrorText = u"denied";
    engine.m_strLastErrorText = u"failed";
    engine.m_strTokenCode = u"123456";
    engine.m_strPass = u"password";
    engine.m_strSavedPass = u"password";
    engine.m_strPassUtf8 = "password";
    engine.m_strLoginBody = "username=alice&credential=password";
    engine.m_pDaemonController = std::make_unique<CDaemonController>();
    // Created as owned by this thread, the state in which a connected engine holds it.
    engine.m_hConnectedMutex = CreateMutexW(nullptr, TRUE, nullptr);
    engine.m_pClientCert = MakeCertificateContext();
    // The second round starts from an engine that is already reset, so BaseInit has to cope with
    // null handles, a null certificate and empty strings.
    for (int round = 0; round < 2; ++round) {
        engine.BaseInit();
        EXPECT_EQ(engine.m_bConnected + engine.m_bNoAutoReconnect + engine.m_bKesvaSslvpnInitOk +
                      engine.m_bConnectingCanceled + engine.m_nConnectionTime + engine.m_nReconnectTries +
                      engine.m_nHostCheckInterval,
                  0);
        EXPECT_EQ(engine.m_ullTraffic1, 0u);
        EXPECT_EQ(engine.m_dwKvgErrno, 0u);
        EXPECT_TRUE(engine.m_strKvgErrorText.IsEmpty() && engine.m_strLastErrorText.IsEmpty());
        EXPECT_TRUE(engine.m_strTokenCode.IsEmpty() && engine.m_strPass.IsEmpty() && engine.m_strSavedPass.IsEmpty());
        EXPECT_TRUE(engine.m_strPassUtf8.empty() && engine.m_strLoginBody.empty());
        EXPECT_EQ(engine.m_pDaemonController, nullptr);
        EXPECT_EQ(engine.m_hConnectedMutex, nullptr);
        EXPECT_EQ(engine.m_pClientCert, nullptr);
        // What the host handed in before connecting must survive, since BaseInit would otherwise
        // wipe the cookie meant for the login that follows.
        EXPECT_EQ(engine.m_bHasExternalCookie, 1) << "the host's inputs stay";
    }
}

class ProfilePasswords : public ::testing::TestWithParam<DWORD> {};

TEST_P(ProfilePasswords, BaseInitClearsThemOnlyWhenSavingIsDisabled) {
    using namespace options_fixture;
    ProvisionMachineProfile(u"Office", {});
    // The value is written with the prefix "cu:" and UserRead returns it without, as the check
    // before BaseInit confirms.
    WriteUserCopy(u"Office", {{u"DATA2", u"cu:saved"}});
    RecordingEngine engine;
    ASSERT_EQ(UserRead(ProfilePath(u"Office"), u"DATA2"), u"saved");
    // Written after the engine was built, so BaseInit must read the setting when it is called and
    // not rely on a value from construction.
    SetMachineDword(layout::kSslvpnKey, layout::kDisableSavePassword, GetParam());
    engine.BaseInit();
    // UserRead gives "(missing)" for a value that does not exist: the saved password is deleted,
    // not blanked.
    EXPECT_EQ(UserRead(ProfilePath(u"Office"), u"DATA2"), GetParam() != 0 ? u"(missing)" : u"saved");
}

INSTANTIATE_TEST_SUITE_P(InstOpt1, ProfilePasswords, ::testing::Values(0u, 1u));

// The tunnel service's double serves the pipe as this process's user, which the engine then trusts.
class EngineWithTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);
        // A fatal assertion inside a helper only leaves the helper; this wrapper stops the set-up
        // as well, so no service starts without the trust.
        ASSERT_NO_FATAL_FAILURE(sessiontest::TrustTheTestUsersTunnelService());
        ASSERT_EQ(service.Start(), ERROR_SUCCESS);
    }

    // An engine holding an agent with its pipe open and a status request made.
    static void OpenAgent(RecordingEngine& engine) {
        engine.m_pSslvpnAgent = std::make_unique<CSslvpnAgent>();
        ASSERT_EQ(engine.m_pSslvpnAgent->Initialize(), 1);
        // The status request puts an entry in the double's record, which a later test uses to see
        // that nothing followed it.
        ASSERT_EQ(engine.m_pSslvpnAgent->GetSslvpnStatus(&engine.m_vpnStatus), 1);
    }

    // Counts over the double's whole record since its start, so the number only grows during a
    // test.
    size_t Disconnects() {
        size_t count = 0;
        for (const peers::TunnelRequest& request : service.Requests()) {
            count += request.decoded.code == kSslvpnDisconnect ? 1 : 0;
        }
        return count;
    }

    peers::TunnelServiceDouble service;
};

TEST_F(EngineWithTunnel, BaseInitDisconnectsAnOpenAgentAndDestructionDoesNot) {
    {
        RecordingEngine engine;
        OpenAgent(engine);
        engine.BaseInit();
        EXPECT_EQ(engine.m_pSslvpnAgent, nullptr);
        EXPECT_EQ(Disconnects(), 1u);

        // A second agent on the same engine, this time left for the destructor to deal with.
        OpenAgent(engine);
        engine.m_pDaemonController = std::make_unique<CDaemonController>();
    }
    EXPECT_EQ(Disconnects(), 1u) << "a host disconnects before it destroys the engine";
    // The last request is still the status read of the second OpenAgent, so destruction sent
    // nothing at all, not just no disconnect.
    EXPECT_EQ(service.Requests().back().decoded.code, kSslvpnGetStatus);
}

// Starts the engine's two background threads as the host-check driver and the push request would. They
// use the engine's own fields until they end; the test engine's part is gone by the time the engine's
// destructor runs, so they hold pointers to those fields rather than to the test engine.
class ThreadedEngine : public RecordingEngine {
public:
    // Pointers into the engine plus the test's counter. The threads write through them, so they
    // are valid only as long as the destructor waits for both threads before the fields go.
    struct Uses {
        std::atomic<int>* interval;
        HANDLE wake;
        CString* text;
        std::atomic<int>* pushState;
        std::atomic<int>* ended;
    };

    // `uses` must outlive the engine.
    void StartThreads(Uses& uses, std::atomic<int>& ended) {
        // Must be nonzero before the thread starts, or its loop would end at once and the
        // destructor would have nothing to stop.
        m_nHostCheckInterval = 30;
        // Auto-reset and not signalled: one SetEvent ends one wait.
        m_hHostCheckWakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Filled before either thread is created, since both copy it as their first step.
        uses = {&m_nHostCheckInterval, m_hHostCheckWakeEvent, &m_strTokenCode, &m_nVPN_KVT_AUTO_PUSH_State, &ended};
        m_hHostCheckThread = CreateThread(nullptr, 0, &HostCheck, &uses, 0, nullptr);
        m_hPushThread = CreateThread(nullptr, 0, &Push, &uses, 0, nullptr);
    }

private:
    // Runs until the interval is 0 and sleeps up to 30 seconds a round. To end it promptly, the
    // engine has to clear the interval first and then signal the event; in the other order the
    // thread could wake, see 30 and sleep again.
    static DWORD HostCheck(void* context) {
        const Uses uses = *static_cast<Uses*>(context);
        while (*uses.interval != 0) WaitForSingleObject(uses.wake, static_cast<DWORD>(*uses.interval) * 1000);
        *uses.text = u"the host check ran to its end";
        // Comes after the last write to the engine, so a full count means the threads are finished
        // with its fields.
        ++*uses.ended;
        return 0;
    }
    static DWORD Push(void* context) {
        const Uses uses = *static_cast<Uses*>(context);
        // Gives the destructor time to start while this thread still has a write to the engine
        // ahead of it.
        Sleep(20);
        *uses.pushState = 1;
        ++*uses.ended;
        return 0;
    }
};

TEST(SessionEngine, DestructionJoinsTheBackgroundThreadsAndReleasesWhatIsHeld) {
    // Declared outside the block, like the structure below it, because the threads use both until
    // the engine's destructor has joined them.
    std::atomic<int> ended{0};
    ThreadedEngine::Uses uses{};
    {
        ThreadedEngine engine;
        engine.StartThreads(uses, ended);
        engine.m_pDaemonController = std::make_unique<CDaemonController>();
        engine.m_pClientCert = MakeCertificateContext();
        engine.m_hConnectedMutex = CreateMutexW(nullptr, TRUE, nullptr);
    }
    // Read straight after the block: 2 means that the destructor returned only after both threads
    // had done their work.
    EXPECT_EQ(ended, 2);
}

TEST(SessionEngine, DestructionWaitsOnlyWhileAWebSessionThreadWindsDown) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    { RecordingEngine idle; }  // no web-session thread: no wait on the standing clock

    // On the heap, so that another thread can run the destructor while this one watches and moves
    // the clock.
    auto* busy = new RecordingEngine;
    ASSERT_TRUE(ResetEvent(busy->m_hWebSessionThreadIdle));  // a web-session thread is running
    std::atomic<bool> gone{false};
    std::thread destroy([&] {
        delete busy;
        gone = true;
    });
    // Returns once the destructor is waiting with a deadline. Advancing the clock earlier could
    // pass before the wait began, and the join would hang.
    ASSERT_TRUE(standin::clock::WaitForPendingDeadlines(1));
    EXPECT_FALSE(gone);
    // The idle event is never set, so the destructor goes on because its wait runs out, within
    // these 1000 ms.
    standin::clock::Advance(1000);
    destroy.join();
    EXPECT_TRUE(gone);
}

TEST(SessionEngine, AnEngineWithoutItsEventsIsBuiltAndDestroyedWithoutWaiting) {
    standin::clock::SetMode(standin::clock::Mode::Manual);
    standin::NamedObjectProvider* provider = standin::CurrentNamedObjectProvider();
    // The provider is process-wide, so it has to be put back after the block or later tests would
    // get no named events.
    standin::SetNamedObjectProvider(nullptr);  // named events cannot be made
    {
        RecordingEngine engine;
        EXPECT_EQ(engine.m_hWebSessionEvent, nullptr);
        // Closed and cleared by hand, so the destructor finds this event missing as well. It must
        // skip a null handle; a timed wait would hang on the standing clock.
        CloseHandle(engine.m_hWebSessionThreadIdle);
        engine.m_hWebSessionThreadIdle = nullptr;
    }
    standin::SetNamedObjectProvider(provider);
}

}  // namespace
