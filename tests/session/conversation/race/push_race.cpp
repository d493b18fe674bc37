// The user answers the token prompt with a code while the push request is still held at the gateway,
// and the gateway approves the push at about the same moment. Whichever comes first decides the login;
// the other is dropped whole: no push thread is left, and a push answer that lost never shows in the
// engine's state. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/winhttp/settings.h"
#include "tests/fixtures/pki/test_pki.h"
#include "tests/peers/gateway/gateway_double.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"

namespace {

constexpr const char* kCookie = "SVPNCOOKIE=s3ss10n; path=/";
// The answer to the first login check. After it the engine shows the token prompt and sends the
// push request, which arrives as the second check.
constexpr const char* kTokenReply = "ret=2,reqid=7,polid=3,tokeninfo=kvt_push,grp=g1";

// The session cookie is added only on request: the approved push and the accepted code carry it,
// while the token reply and the refusal don't.
peers::GatewayReply Reply(std::string body, bool cookie = false) {
    peers::GatewayReply reply;
    reply.body = std::move(body);
    if (cookie) reply.headers.emplace_back("Set-Cookie", kCookie);
    return reply;
}

// A gateway whose push request waits for the test's word; the login's own POSTs are told apart by their
// order: the login, the push, the code.
class PushGateway {
public:
    // Everything but the login check has a fixed reply. The login check needs a handler because
    // its answer depends on the count and may have to wait. The handler keeps this, so the object
    // must not move while the double runs.
    PushGateway() {
        peers::GatewayConfig config;
        config.certFile = testpki::Path("server.pem");
        config.keyFile = testpki::Path("server.key");
        double_ = std::make_unique<peers::GatewayDouble>(config);
        double_->Reply("/remote/info",
                       Reply("<?xml version=\"1.0\"?><info><api encmethod=\"1\" salt=\"5a1t\" f=\"4\"/></info>"));
        double_->Reply("/remote/login", Reply("<html><form><input name=code id=code></form></html>"));
        double_->Reply("/remote/kesvasslvpn",
                       Reply("<html>cookie_str='abc';\n<input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"t6\">\n"
                             "kesvasslvpn.KVGversion = 7\n<input type=\"hidden\" name=\"text7\" value=\"1\"></html>"));
        double_->Reply("/remote/kesvasslvpn_xml", Reply("<?xml version=\"1.0\"?><sslvpn-tunnel><ipv4/></sslvpn-tunnel>"));
        double_->On("/remote/logincheck", [this](const peers::RecordedRequest&) { return LoginCheck(); });
    }
    ~PushGateway() {
        // The held handler waits without a time limit, so it has to be let go before the double is
        // stopped; otherwise its thread would never finish.
        Release(false);
        double_->Stop();
    }

    bool Start() { return double_->Start(); }
    int Port() const { return double_->Port(); }
    // Lets the held push request go: approved, or refused when `approve` is false.
    void Release(bool approve) {
        {
            // Both flags change under one lock, so the handler can't see the release without the
            // verdict that goes with it.
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
            approve_ = approve;
        }
        wake_.notify_all();
    }
    // The double records a request once it is answered, so the held one is counted here.
    bool WaitForPush() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before waiting, so a push that came in earlier is not missed.
        // False means that none arrived within 20 seconds.
        return wake_.wait_for(lock, std::chrono::seconds(20), [this] { return loginChecks_ >= 2; });
    }
    int LoginChecks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return loginChecks_;
    }

private:
    // Works by arrival order alone: check 1 gets the token prompt, check 2 is the held push, and
    // check 3 or later is taken as the typed code.
    peers::GatewayReply LoginCheck() {
        std::unique_lock<std::mutex> lock(mutex_);
        switch (++loginChecks_) {
            case 1: return Reply(kTokenReply);
            case 2:
                wake_.notify_all();
                // Waiting gives up the mutex, so the code's request can be counted and answered
                // while the push is still held.
                wake_.wait(lock, [this] { return released_; });
                return approve_ ? Reply("<html>approved</html>", true) : Reply("sslvpnerrmsg=Permission denied.");
            default: return Reply("<html>code accepted</html>", true);
        }
    }

    std::unique_ptr<peers::GatewayDouble> double_;
    mutable std::mutex mutex_;
    // Shared by two waits, the test's for the push to arrive and the handler's for the release.
    // That is why notify_all is used: waking just one could pick the wrong waiter.
    std::condition_variable wake_;
    // This and the two fields below are read and written by the double's and the test's threads,
    // only with mutex_ held.
    bool released_ = false;
    bool approve_ = false;
    int loginChecks_ = 0;
};

class PushRace : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testpki::Ensure());
        ASSERT_NO_FATAL_FAILURE(sessiontest::TrustTheTestUsersTunnelService());
        standin::winhttp::Settings settings;
        settings.trustAnchors = testpki::Path("trust.pem");
        standin::winhttp::SetSettingsForTesting(settings);
    }
    // The settings are process-wide, so they must not outlast the test.
    void TearDown() override { standin::winhttp::SetSettingsForTesting(std::nullopt); }

    // One login in which the user types a code once the push is held; `release` runs at the same moment.
    struct Run {
        int result = 0;
        int error = 0;
        int loginChecks = 0;
        // Neither 0 nor 1, so a run that stopped early can't look like a push that won or lost.
        int pushState = -1;
        bool pushCookieLeft = false;
        bool threadLeft = false;
        std::vector<DWORD> promptGenerations;
        std::vector<DWORD> cancelGenerations;
    };
    // If a peer doesn't start, the default Run comes back, and its result of 0 fails the tests'
    // check for 1.
    Run Login(const std::function<void(PushGateway&)>& release, int answerDelayUs = 0) {
        Run run;
        PushGateway gateway;
        if (!gateway.Start()) return run;
        auto engine = std::make_unique<sessiontest::RecordingEngine>();
        engine->m_dwRequestSource = 0;
        engine->m_strConnName = u"conn";
        engine->m_strHost = u"localhost";
        peers::TunnelServiceDouble service;
        int initError = 0;
        if (service.Start() != ERROR_SUCCESS || engine->InitKesvaSslvpn(initError) != 1) {
            ADD_FAILURE() << "no tunnel service (" << initError << ")";
            return run;
        }
        sessiontest::PromptAnswer answer;
        answer.first = u"654321";
        answer.button = 1;
        std::thread releaser;
        // Runs before the prompt is answered: it waits until the push is held, starts the release
        // on its own thread and then sleeps, so the release and the typed code really compete. The
        // captured references stay valid because the thread is joined before Login returns.
        answer.beforeAnswer = [&gateway, &release, &releaser, answerDelayUs] {
            gateway.WaitForPush();
            releaser = std::thread([&gateway, &release] { release(gateway); });
            std::this_thread::sleep_for(std::chrono::microseconds(answerDelayUs));
        };
        engine->Answer(sessiontest::Prompt::TokenCode, answer);
        SecureString userUtf8("alice");
        SecureString passwordUtf8("pw");
        _STATUS status{};
        run.result = engine->DoConnect(u"conn", u"localhost", gateway.Port(), u"", u"alice", userUtf8, u"pw",
                                       passwordUtf8, run.error, status);
        // The thread exists only if the prompt was reached. It uses the gateway, so it has to end
        // before the gateway is destroyed.
        if (releaser.joinable()) releaser.join();
        run.loginChecks = gateway.LoginChecks();
        // The engine's state is copied before the handles are closed and the engine is destroyed.
        run.pushState = engine->m_nVPN_KVT_AUTO_PUSH_State;
        run.pushCookieLeft = !engine->m_strPushCookie.empty();
        run.threadLeft = engine->m_hPushThread != nullptr;
        for (const auto& call : engine->PromptCalls()) run.promptGenerations.push_back(call.generation);
        run.cancelGenerations = engine->TokenCancelGenerations();
        // Closed before the gateway's destructor stops its double, which a kept-alive connection
        // would hold up.
        if (engine->m_hConnect != nullptr) WinHttpCloseHandle(engine->m_hConnect);
        if (engine->m_hSession != nullptr) WinHttpCloseHandle(engine->m_hSession);
        engine->m_hConnect = engine->m_hSession = nullptr;
        engine.reset();
        service.Stop();
        return run;
    }
};

TEST_F(PushRace, ACodeTypedWhileThePushIsHeldWinsAndThePushIsDropped) {
    // The push is let go only by the gateway's destructor, after the results are taken, so the
    // code is the only way this login can succeed.
    const Run run = Login([](PushGateway&) {});  // the gateway never lets the push go
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.error, 0);
    // Login, push and code make 3.
    EXPECT_EQ(run.loginChecks, 3) << "the code went out after the push was cancelled";
    EXPECT_EQ(run.pushState, 0);
    EXPECT_FALSE(run.pushCookieLeft);
    EXPECT_FALSE(run.threadLeft);
    EXPECT_EQ(run.cancelGenerations, run.promptGenerations) << "the push closes only its own prompt";
}

TEST_F(PushRace, AnApprovalAtTheMomentTheCodeIsTypedDecidesWholeOrNotAtAll) {
    // The fixed seed gives the same delays on every run, though the thread scheduling still
    // varies.
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        // The release waits 0 to 3999 microseconds and the code 0 to 29999, both from the moment
        // the push is held. A draw of 1500 and 20000 favours the push, 3900 and 100 the code.
        const int releaseDelayUs = static_cast<int>(random() % 4000);
        const Run run = Login(
            [releaseDelayUs](PushGateway& gateway) {
                std::this_thread::sleep_for(std::chrono::microseconds(releaseDelayUs));
                gateway.Release(true);
            },
            static_cast<int>(random() % 30000));
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.error, 0);
        EXPECT_FALSE(run.threadLeft);
        // Either side may win, so the round checks that the rest fits the winner: 2 login checks
        // when the push decided, 3 when the code did.
        if (run.pushState == 1) {
            EXPECT_EQ(run.loginChecks, 2) << "an approved push is the login: no code is sent";
        } else {
            EXPECT_EQ(run.pushState, 0) << "a push that lost leaves no state";
            EXPECT_EQ(run.loginChecks, 3);
        }
        EXPECT_FALSE(run.pushCookieLeft) << "the push cookie is not kept past the login";
        // Holds whoever wins: the generations cancelled are exactly those that were prompted.
        EXPECT_EQ(run.cancelGenerations, run.promptGenerations);
    }
}

}  // namespace
