/*
 * Runs the engine's OnConnect against a loopback gateway, a tunnel service double and a tray
 * double, and checks what an attempt returns, reports and leaves behind. An attempt parses the
 * address, probes the listener, asks the service for its status and then calls the scripted login,
 * which records its input in logins. The status codes, service requests, alerts and boxes show how
 * far it came and whom it told. Notices, registry values, the clock mode and the resource handle
 * outlive one attempt, so tests set or clear them before relying on them. The last tests call
 * single engine methods without the fixture.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/config/registry_layout.h"
#include "common/tessolink/tunnel/tunnel_service_account.h"
#include "platform/mfc/resource_module.h"
#include "platform/mfc/string_resources.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/events.h"
#include "platform/win32/handles.h"
#include "platform/win32/process.h"
#include "platform/win32/system_time.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "platform/win32/waits.h"
#include "platform/winhttp/winhttp.h"
#include "tests/options/options_fixture.h"
#include "tests/peers/pipe_peer/peer_process.h"
#include "tests/peers/tray/tray_double.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"

namespace {

namespace layout = tessolink::config::layout;
using options_fixture::ActAs;
using options_fixture::Role;
using sessiontest::RecordingEngine;

// The Global prefix puts the name in the machine-wide namespace. It has to match the name the
// engine signals, or the waiter in the other process would never wake.
constexpr const char16_t* kConnectFailedEvent =
    u"Global\\{59CC3EDC-A8FD-4746-B1EA-352698EADBE2}TESSOLInk-connect-failed";
// One of the two component keys that IsIEEnhancedSecurityOn reads. A value IsInstalled of 1 here
// makes OnConnect refuse before it probes the gateway.
constexpr const char16_t* kEscKeyUser =
    u"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{A509B1A8-37EF-4b3f-8CFC-4F3A74704073}";
// The same words are expected in the tray box and in the tray notification, so both checks share
// this text.
const std::u16string kUnreachableText = u"Unable to establish the VPN connection. The VPN server may be unreachable.";

// A TCP listener on the loopback address of one family, on a port of its own.
class Listener {
public:
    // A failed socket, bind or listen leaves Port() at 0, which callers check, because a
    // constructor can't use a fatal assertion. Nothing calls accept: the kernel completes
    // connections into the backlog, and that is enough for a probe to succeed.
    explicit Listener(int family) {
        fd_ = socket(family, SOCK_STREAM, 0);
        // Zeroing the address leaves its port at 0, which asks the kernel for a free port.
        // Parallel runs therefore don't compete for a fixed number.
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof *v6;
        }
        // The early return keeps an opened descriptor in fd_, so the destructor still closes it.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0) return;
        // Reads back the port the kernel picked. This has to follow bind, since before it the
        // address holds only the requested 0.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~Listener() { Close(); }
    // A copy would hold the same descriptor, and the second destructor would close a number that
    // may by then belong to something else.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return port_; }
    // Stops listening; the port then refuses connections.
    void Close() {
        // Setting fd_ to -1 lets a test close early and the destructor run again without a second
        // close. port_ is kept, so the address of the refused port can still be built.
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

std::u16string Wide(const std::string& text) { return standin::Utf8ToUtf16(text); }

// What the scripted login was handed.
struct LoginSeen {
    // These strings own their text, so they can be checked after the login request is gone.
    std::u16string connection, host, realm, user, password;
    std::string userUtf8, passwordUtf8;
    int port = 0;
    // The starting values -1 and true are the opposite of what a login should see, 0 and false, so
    // a record that was never filled fails the checks.
    int hostCheckInterval = -1;
    bool hostCheckPolicy = true;
};

// Holds one engine and the peers it talks to. A test changes the script, the registry or the
// engine's fields, calls Connect, and then compares logins, Codes() and the boxes.
class ConnectDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // Real time: the probes reach loopback ports, which answer or refuse within their first poll, and
        // a clock that jumped could run out the agent's pipe time-outs on a loaded machine.
        standin::clock::SetMode(standin::clock::Mode::Real);
        // A fatal assertion inside a helper only leaves that helper. This wrapper makes it end
        // SetUp too, so no test runs with a half-prepared service.
        ASSERT_NO_FATAL_FAILURE(sessiontest::TrustTheTestUsersTunnelService());
        ASSERT_EQ(service.Start(), ERROR_SUCCESS);
        DWORD session = 0;
        // The tray double is made for the session this process runs in, so it can only be built
        // once the session id is known.
        ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
        tray = std::make_unique<peers::TrayDouble>(session);
        ASSERT_TRUE(tray->Start());
        // The notices are kept outside the fixture, so those of an earlier test would otherwise be
        // counted in this one.
        standin::utilsdll::ClearNotices();
        engine.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);  // boxes go to the tray
        // By default a login succeeds with code 0. Tests that need a failure replace this script
        // by calling ScriptLogin again.
        ScriptLogin(1, 0);
    }

    // The login's next answers: its result, its code and the tunnel service's record.
    void ScriptLogin(int result, int error, _STATUS status = {}, std::function<void(RecordingEngine&)> effect = {}) {
        engine.SetLoginStep([this, result, error, status, effect](const tessolink::session::LoginRequest& request,
                                                                  int& code, _STATUS& record) {
            LoginSeen seen;
            seen.connection = request.connection.View();
            seen.host = request.host.View();
            seen.realm = request.realm.View();
            seen.user = request.user.View();
            seen.password = request.password.View();
            seen.userUtf8 = request.userUtf8;
            seen.passwordUtf8 = request.passwordUtf8;
            seen.port = request.port;
            // Read while the login runs, not afterwards, because the check is about the engine's
            // state during the login.
            seen.hostCheckInterval = engine.m_nHostCheckInterval;
            seen.hostCheckPolicy = !engine.m_strHostCheckXml.IsEmpty();
            logins.push_back(seen);
            // Runs after the input is recorded and before the result is returned, so it can change
            // the engine in the middle of a login without altering what was recorded.
            if (effect) effect(engine);
            code = error;
            record = status;
            return result;
        });
    }

    // Fixes the connection name to Office and leaves the fifth argument empty. The defaults
    // describe an attempt by a user who may be prompted: not redundant, not muted, prompts
    // allowed.
    int Connect(const std::u16string& server, const std::u16string& user = u"alice",
                const std::u16string& password = u"secret", int redundant = 0, int muted = 0, int prompts = 1) {
        return engine.OnConnect(u"Office", user.c_str(), password.c_str(), server.c_str(), u"", redundant, muted,
                                prompts);
    }

    // Still gives the old address after listener.Close(), which is how a test gets a gateway that
    // refuses connections.
    std::u16string Local() { return u"127.0.0.1:" + Wide(std::to_string(listener.Port())); }

    // Keeps the order in which the service received the requests, so a test can check their
    // sequence as well as their number.
    std::vector<uint16_t> Codes() {
        std::vector<uint16_t> codes;
        for (const peers::TunnelRequest& request : service.Requests()) codes.push_back(request.decoded.code);
        return codes;
    }
    size_t CountOf(uint16_t code) {
        size_t count = 0;
        for (uint16_t c : Codes()) count += c == code ? 1 : 0;
        return count;
    }

    // Writes under the administrator role for the length of this call only, creating the key if
    // needed, so the connect that follows runs in the test's usual role. A failed assertion leaves
    // this function but not the calling test.
    static void SetMachineDword(const std::u16string& path, const char16_t* name, DWORD value) {
        ActAs admin(options_fixture::kAdminSid, Role::Administrator);
        options_fixture::Key key(RegUtilCreateKey(HKEY_LOCAL_MACHINE, path.c_str()));
        ASSERT_EQ(RegUtilSetDword(key.Get(), name, value), 1);
    }

    // Members are destroyed in reverse order, so the engine goes before the tray and the service
    // it talks to.
    peers::TunnelServiceDouble service;
    std::unique_ptr<peers::TrayDouble> tray;
    Listener listener{AF_INET};
    RecordingEngine engine;
    std::vector<LoginSeen> logins;
};

TEST_F(ConnectDriver, AnAcceptedLoginReturnsOneWithTheParsedGatewayAndTheEngineConnecting) {
    // Port 0 would be refused as a bad address, so a listener that failed to start has to be told
    // apart from an engine error here.
    ASSERT_NE(listener.Port(), 0);
    // Stale values are planted so that the 0 and the empty policy seen by the login prove a reset,
    // not just untouched defaults.
    engine.m_nHostCheckInterval = 30;  // as the last connection's policy left them
    engine.m_strHostCheckXml = u"<HostCheck/>";
    ASSERT_EQ(Connect(u"https://" + Local() + u"/sales"), 1);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].connection, u"Office");
    EXPECT_EQ(logins[0].host, u"127.0.0.1");
    EXPECT_EQ(logins[0].port, listener.Port());
    EXPECT_EQ(logins[0].realm, u"sales");
    EXPECT_EQ(logins[0].userUtf8, "alice");
    EXPECT_EQ(logins[0].passwordUtf8, "secret");
    EXPECT_EQ(engine.m_strServerUrl, CString(Local().c_str()));
    EXPECT_EQ(engine.m_bWebSessionActive, 1) << "the tunnel is handed over, not yet up";
    EXPECT_EQ(engine.m_bKesvaSslvpnInitOk, 1);
    EXPECT_EQ(engine.m_bTrustServerCert, 1);
    EXPECT_EQ(engine.m_nLastError, 0);
    EXPECT_EQ(logins[0].hostCheckInterval, 0) << "no host check report while a login runs";
    EXPECT_FALSE(logins[0].hostCheckPolicy);
    // 10 is reported before the gateway's answer is known and 20 before the tunnel service is
    // ready. An unreachable gateway therefore gives 10, 0 and a stopped service 10, 20, 0.
    EXPECT_EQ(engine.StatusCodes(), (std::vector<DWORD>{10, 20}));
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{kSslvpnGetStatus, kSslvpnSetConnectEventStart}));
    EXPECT_TRUE(standin::utilsdll::Alerts().empty());
    EXPECT_TRUE(tray->Boxes().empty());
}

TEST_F(ConnectDriver, ABracketedIpv6GatewayIsProbedOverIpv6AndKeepsItsBrackets) {
    Listener v6(AF_INET6);
    // A machine without IPv6 can't bind the address, which leaves the port at 0. That says nothing
    // about the engine, so the test is skipped.
    if (v6.Port() == 0) GTEST_SKIP() << "no IPv6 loopback on this machine";
    ASSERT_EQ(Connect(u"[::1]:" + Wide(std::to_string(v6.Port()))), 1);
    ASSERT_EQ(logins.size(), 1u);
    // The colon before the port is told from those in the address by the brackets, and the host is
    // passed on with them.
    EXPECT_EQ(logins[0].host, u"[::1]");
    EXPECT_EQ(logins[0].port, v6.Port());
}

// The planted code and user name would be overwritten if the call got as far as starting an
// attempt, so their survival shows that it returned first.
TEST_F(ConnectDriver, ASecondCallWhileConnectedReturnsOneAndChangesNothing) {
    engine.m_bConnected = 1;
    engine.m_nLastError = -7200;
    engine.m_strUserUtf8 = "previous";
    EXPECT_EQ(Connect(Local()), 1);
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(engine.StatusCodes().empty());
    EXPECT_EQ(engine.m_nLastError, -7200);
    EXPECT_EQ(engine.m_strUserUtf8, "previous");
}

// One refusal before the login: what the user sees and what the engine is left with.
struct Refusal {
    const char* name;
    // An empty function means nothing to prepare; the loop tests for that before calling, since
    // calling an empty std::function throws.
    std::function<void(ConnectDriver&)> arrange;
    std::u16string server;  // empty: the listener's address; "closed": a port nobody listens on
    std::u16string user;
    int muted;
    std::u16string boxText;  // empty: no box
    // A lone 0 means the attempt ended before the probe; 10, 0 means the probe ran and failed.
    std::vector<DWORD> statusCodes;
};

TEST_F(ConnectDriver, EachEarlyRefusalFailsWithoutACodeAndWithItsMessage) {
    // Rows with an empty user stand for a certificate-only login with no certificate. The
    // malformed addresses get no box, unlike an unreachable gateway, and 70000 lies above 65535,
    // the highest port.
    const std::vector<Refusal> refusals = {
        {"enhanced security", [](ConnectDriver&) { SetMachineDword(kEscKeyUser, u"IsInstalled", 1); }, u"", u"alice",
         0, u"To make SSL VPN connection work, please turn off IE Security Configuration", {0}},
        {"enhanced security, muted", [](ConnectDriver&) { SetMachineDword(kEscKeyUser, u"IsInstalled", 1); }, u"",
         u"alice", 1, u"", {0}},
        {"certificate-only without a certificate", {}, u"", u"", 0, u"Credentials are required to connect this tunnel.",
         {0}},
        {"certificate-only, muted", {}, u"", u"", 1, u"", {0}},
        {"bad scheme", {}, u"ftp://gateway", u"alice", 0, u"", {0}},
        {"realm of 65", {}, u"gateway/" + std::u16string(65, u'r'), u"alice", 0, u"", {0}},
        {"port 0", {}, u"127.0.0.1:0", u"alice", 0, u"", {0}},
        {"port 70000", {}, u"127.0.0.1:70000", u"alice", 0, u"", {0}},
        {"unreachable", {}, u"closed", u"alice", 0, kUnreachableText, {10, 0}},
        {"unresolvable", {}, u"no-such-host.invalid", u"alice", 0, kUnreachableText, {10, 0}},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        {
            // The first two rows switch the setting on, and it would refuse all later rows for the
            // wrong reason. The inner block ends the administrator role before the connect runs.
            ActAs admin(options_fixture::kAdminSid, Role::Administrator);
            RegUtilDeleteTree(HKEY_LOCAL_MACHINE, kEscKeyUser);
        }
        if (refusal.arrange) refusal.arrange(*this);
        // A new engine for each row keeps the flags of one refusal from hiding a missing change in
        // the next.
        RecordingEngine fresh;
        fresh.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);
        fresh.m_nLastError = -7200;  // an earlier attempt's code
        const size_t boxesBefore = tray->Boxes().size();
        // Opening and closing a listener yields a port that was free a moment ago and now has
        // nobody listening.
        Listener closed(AF_INET);
        closed.Close();
        const std::u16string server = refusal.server.empty()       ? Local()
                                      : refusal.server == u"closed" ? u"127.0.0.1:" + Wide(std::to_string(closed.Port()))
                                                                    : refusal.server;
        EXPECT_EQ(fresh.OnConnect(u"Office", refusal.user.c_str(), u"pw", server.c_str(), u"", 0, refusal.muted, 1), 0);
        // A refusal before the login has no code of its own, so the old -7200 has to be cleared or
        // a host would read it as this attempt's result.
        EXPECT_EQ(fresh.m_nLastError, 0);
        EXPECT_EQ(fresh.m_bNoAutoReconnect, 1);
        EXPECT_EQ(fresh.m_bWebSessionActive, 0);
        EXPECT_EQ(fresh.StatusCodes(), refusal.statusCodes);
        const std::vector<peers::TrayBox> boxes = tray->Boxes();
        if (refusal.boxText.empty()) {
            EXPECT_EQ(boxes.size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_EQ(boxes.back().caption, u"Warning");
            EXPECT_EQ(boxes.back().text, refusal.boxText);
        }
        // The request list grows over the whole loop, so an empty list here covers the rows
        // already run as well.
        EXPECT_TRUE(service.Requests().empty()) << "the tunnel service is not asked before the gateway answers";
    }
}

struct UnreachableCase {
    int redundant;
    int muted;
    int automatic;
    // Written to the registry for each case. A 1 removes the tray notification.
    DWORD suppress;
    bool box;
    bool notification;
};

TEST_F(ConnectDriver, AnUnreachableGatewayIsToldByBoxOrTrayNotificationUnlessRedundantOrSuppressed) {
    listener.Close();
    // Redundant silences both channels. Otherwise the box needs muted and automatic both 0, and
    // all other cases get the notification unless it is suppressed. In the row 0, 1, 0, 1 muting
    // rules out the box and suppression the notification, so nothing is shown.
    const std::vector<UnreachableCase> cases = {
        {0, 0, 0, 0, true, false},  {0, 1, 0, 0, false, true}, {0, 0, 1, 0, false, true},
        {0, 1, 0, 1, false, false}, {1, 0, 0, 0, false, false}, {1, 1, 1, 0, false, false},
    };
    for (const UnreachableCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "redundant " << c.redundant << " muted " << c.muted << " automatic "
                                          << c.automatic << " suppress " << c.suppress);
        // Written even when it is 0, because the 1 of an earlier case would otherwise still be in
        // the registry.
        SetMachineDword(layout::kVpnKey, layout::kSuppressVpnNotification, c.suppress);
        standin::utilsdll::ClearNotices();
        const size_t boxesBefore = tray->Boxes().size();
        engine.m_bAutoReconnecting = c.automatic;
        engine.m_bNoAutoReconnect = 0;  // as the status poll leaves it when it reconnects
        EXPECT_EQ(Connect(Local(), u"alice", u"pw", c.redundant, c.muted), 0);
        EXPECT_EQ(tray->Boxes().size(), boxesBefore + (c.box ? 1 : 0));
        const std::vector<standin::utilsdll::Notice> notes = standin::utilsdll::TrayNotifications();
        ASSERT_EQ(notes.size(), c.notification ? 1u : 0u);
        if (c.notification) {
            EXPECT_EQ(notes[0].text, kUnreachableText);
            EXPECT_EQ(notes[0].flags, 0);
        }
        EXPECT_TRUE(standin::utilsdll::Alerts().empty());
        // An attempt by the user sets the flag, while an automatic one leaves it at 0 so that
        // reconnecting can go on once the gateway is back.
        EXPECT_EQ(engine.m_bNoAutoReconnect, c.automatic == 0 ? 1 : 0);
    }
}

TEST_F(ConnectDriver, InitKesvaSslvpnReportsAStoppedServiceAndAMissingStatus) {
    // The listener stays open, so the probe succeeds and the failure can only come from the
    // service.
    service.Stop();
    int error = 0;
    EXPECT_EQ(engine.InitKesvaSslvpn(error), 0);
    EXPECT_EQ(error, -6);
    EXPECT_EQ(Connect(Local()), 0) << "no message for a client that is not ready";
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(tray->Boxes().empty());
    EXPECT_EQ(engine.m_nLastError, 0);
    EXPECT_EQ(engine.StatusCodes(), (std::vector<DWORD>{10, 20, 0}));

    ASSERT_EQ(service.Start(), ERROR_SUCCESS);
    // One broken reply would be covered by the retry. Two in a row are needed before the status
    // counts as not received, which gives -7 rather than -6.
    service.FailNext(peers::ReplyFault::Break, 2);  // the status request and its retry
    error = 0;
    EXPECT_EQ(engine.InitKesvaSslvpn(error), 0);
    EXPECT_EQ(error, -7);
    EXPECT_EQ(engine.m_bKesvaSslvpnInitOk, 0);
    // The seed the service's first record would replace.
    EXPECT_EQ(std::string(engine.m_vpnStatus.szAdapterName), "kesvassl");
    EXPECT_EQ(std::string(engine.m_vpnStatus.szMessage), "Welcome to KesvaClient SSL VPN");

    error = 0;
    ASSERT_EQ(engine.InitKesvaSslvpn(error), 1) << "the agent made before is used again";
    const size_t requests = service.Requests().size();
    // A second initialisation succeeds without a new status request, so callers may repeat it
    // before each operation.
    EXPECT_EQ(engine.InitKesvaSslvpn(error), 1);
    EXPECT_EQ(service.Requests().size(), requests) << "once per agent";
}

// A controller that answers as a test says.
class ScriptedController : public CDaemonController {
public:
    ScriptedController(int installed, int running, int starts) : installed_(installed), running_(running), starts_(starts) {}
    int IsDaemonInstalled() override { return installed_; }
    int IsSslvpnServiceRunning() override { return running_; }
    int StartSslvpnService() override {
        ++startCalls;
        return starts_;
    }
    int startCalls = 0;

private:
    int installed_, running_, starts_;
};

TEST_F(ConnectDriver, InitKesvaSslvpnReportsTheControllersAnswers) {
    struct Case {
        int installed, running, starts;
        int result, error, startCalls;
    };
    // The values are installed, running, starts, then the expected result, error and start calls.
    // In the first row the service is reported as running but not installed, and -4 shows that
    // installation is decisive. A start is tried only when it isn't running, and -5 means that the
    // start failed.
    for (const Case& c : std::vector<Case>{{0, 1, 1, 0, -4, 0}, {1, 0, 0, 0, -5, 1}, {1, 0, 1, 1, 0, 1}, {1, 1, 1, 1, 0, 0}}) {
        RecordingEngine fresh;
        auto controller = std::make_unique<ScriptedController>(c.installed, c.running, c.starts);
        // The engine takes ownership on the next line. The raw pointer stays valid because fresh
        // lives to the end of the loop body.
        ScriptedController* seen = controller.get();
        fresh.m_pDaemonController = std::move(controller);
        int error = 0;
        // The second after a service start passes on the stand-in clock.
        standin::clock::SetMode(standin::clock::Mode::Manual);
        const bool sleeps = c.running == 0 && c.starts == 1;
        // InitKesvaSslvpn blocks this thread while it waits out the second, so another thread has
        // to move the clock. It advances only once a wait is pending; the cases that don't sleep
        // skip it, as they would leave the helper waiting.
        std::thread clock([sleeps] {
            if (sleeps && standin::clock::WaitForPendingDeadlines(1)) standin::clock::Advance(1000);
        });
        const DWORD before = GetTickCount();
        EXPECT_EQ(fresh.InitKesvaSslvpn(error), c.result);
        // Joined before the clock returns to real time, so the helper can't advance it during the
        // next case.
        clock.join();
        standin::clock::SetMode(standin::clock::Mode::Real);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(seen->startCalls, c.startCalls);
        if (c.result == 1 && c.startCalls == 1) {
            EXPECT_GE(GetTickCount() - before, 1000u) << "a started service gets a second";
        }
        EXPECT_NE(fresh.m_pSslvpnAgent, nullptr) << "the agent stays for the next attempt";
    }
}

// One failed login: the flags it runs under, what the login leaves in the engine and the status
// record, and who is told. When a box is expected, its text is the alert's text.
struct LoginFailure {
    const char* name;
    int error;
    int automatic;
    int prompts;
    uint32_t rcode, hcode;
    std::u16string gatewayText;
    DWORD gatewayErrno;
    std::u16string alert;  // empty: none
    bool box;
    int noAutoReconnect;
};

TEST_F(ConnectDriver, AFailedLoginIsToldByItsCodeAndFlags) {
    // The text is followed by the code, or for -455 by the gateway's number: number 12 gives [12],
    // number 0 gives (-455). The percent signs show that gateway text is never used as a format.
    // An automatic -7200 still stops reconnecting and is told, but an automatic -8000 is silent
    // and leaves the flag at 0.
    const std::vector<LoginFailure> cases = {
        {"refused password", -7200, 0, 1, 0, 0, u"", 0, u"Credential or SSLVPN configuration is wrong. (-7200)", true, 1},
        {"refused password, no prompts", -7200, 0, 0, 0, 0, u"", 0,
         u"Credential or SSLVPN configuration is wrong. (-7200)", false, 1},
        {"refused password, automatic", -7200, 1, 1, 0, 0, u"", 0,
         u"Credential or SSLVPN configuration is wrong. (-7200)", true, 1},
        {"fingerprint, automatic", -8000, 1, 1, 0, 0, u"", 0, u"", false, 0},
        {"fingerprint", -8000, 0, 1, 0, 0, u"", 0,
         u"Failed to get server certificate fingerprint for fingerprint check (-8000)", false, 1},
        {"gateway error", -455, 0, 1, 0, 0, u"Account locked %s%n", 12, u"Account locked %s%n [12]", false, 1},
        {"gateway error without text or number", -455, 0, 1, 0, 0, u"", 0, u" (-455)", false, 1},
        {"host check with the gateway's text", -7006, 0, 1, 0, 0, u"Antivirus %d missing", 0,
         u"Antivirus %d missing (-7006)", true, 1},
        {"tunnel result codes", -20199, 0, 1, 3, 5, u"", 0,
         u"An abnormal condition is detected.\nYou need to reboot your PC to fix this issue.\n(Rcode=3, Hcode=5) (-20199)",
         false, 1},
    };
    for (const LoginFailure& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine fresh;
        fresh.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);
        fresh.m_bAutoReconnecting = c.automatic;
        _STATUS status{};
        status.Rcode = c.rcode;
        status.Hcode = c.hcode;
        const std::u16string text = c.gatewayText;
        const DWORD number = c.gatewayErrno;
        std::vector<LoginSeen> seen;
        // Captures the row's locals by reference, which works because the step runs inside the
        // OnConnect call below.
        fresh.SetLoginStep([&](const tessolink::session::LoginRequest&, int& code, _STATUS& record) {
            fresh.m_strKvgErrorText = text.c_str();
            fresh.m_dwKvgErrno = number;
            // A real session handle gives the failure path something to release; without it the
            // later null check would pass on an engine that did nothing.
            fresh.m_hSession = WinHttpOpen(u"test", 0, nullptr, nullptr, WINHTTP_FLAG_ASYNC);
            code = c.error;
            record = status;
            seen.emplace_back();
            return 0;
        });
        standin::utilsdll::ClearNotices();
        const size_t boxesBefore = tray->Boxes().size();
        // The service keeps its requests across rows, so the clean-up is checked as one more than
        // before and not as a total.
        const size_t removesBefore = CountOf(kSslvpnRemoveFqdnFromHosts);
        EXPECT_EQ(fresh.OnConnect(u"Office", u"alice", u"pw", Local().c_str(), u"", 0, 0, c.prompts), 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(fresh.m_nLastError, c.error);
        EXPECT_EQ(fresh.m_bNoAutoReconnect, c.noAutoReconnect);
        EXPECT_EQ(fresh.m_hSession, nullptr);
        EXPECT_EQ(CountOf(kSslvpnRemoveFqdnFromHosts), removesBefore + 1);
        const std::vector<standin::utilsdll::Notice> alerts = standin::utilsdll::Alerts();
        if (c.alert.empty()) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].kind, 16);
            EXPECT_EQ(alerts[0].text, c.alert);
            EXPECT_EQ(alerts[0].flags, 1);
        }
        const std::vector<peers::TrayBox> boxes = tray->Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_EQ(boxes.back().text, c.alert);
        }
        if (c.rcode != 0) {
            // The kept error text has the Rcode and Hcode line but not the code suffix, which is
            // added only for display.
            EXPECT_EQ(std::u16string(fresh.m_strLastErrorText.View()) + u" (-20199)", c.alert);
        }
    }
}

TEST_F(ConnectDriver, CancelledAndRedundantFailuresSaySomethingToNobody) {
    // The flag is set while the login runs, as a cancel during the login would do. Code -7200 is
    // used because it normally brings both an alert and a box, so silence here comes from the
    // cancel.
    ScriptLogin(0, -7200, {}, [](RecordingEngine& e) { e.m_bConnectingCanceled = 1; });
    EXPECT_EQ(Connect(Local()), 0);
    ScriptLogin(0, -7200);
    EXPECT_EQ(Connect(Local(), u"alice", u"pw", 1), 0);
    EXPECT_TRUE(standin::utilsdll::Alerts().empty());
    EXPECT_TRUE(tray->Boxes().empty());
}

TEST_F(ConnectDriver, CredentialsAreCutTo255UnitsAndTheirUtf8FormsKeptWhole) {
    const std::u16string password(300, u'p');
    // 200 units stay below the limit of 255, but their 400 bytes don't. The full UTF-8 name shows
    // that the cut counts UTF-16 units and not bytes.
    const std::u16string user(200, u'\u00e9');  // 400 bytes of UTF-8
    ASSERT_EQ(Connect(Local(), user, password), 1);
    EXPECT_EQ(std::u16string(engine.m_strPass.View()), password.substr(0, 255));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userUtf8, standin::Utf16ToUtf8(user));
    EXPECT_EQ(logins[0].password, password.substr(0, 255));
    EXPECT_EQ(logins[0].passwordUtf8, std::string(255, 'p'));
    // A pair is not split by the cut.
    engine.m_bConnected = 0;
    // 254 letters and a surrogate pair make 256 units. A cut at 255 would keep half of the pair,
    // so the whole pair is dropped and 254 units remain.
    const std::u16string pairs = std::u16string(254, u'a') + u"\U0001F600";
    ASSERT_EQ(Connect(Local(), u"alice", pairs), 1);
    EXPECT_EQ(std::u16string(engine.m_strPass.View()), std::u16string(254, u'a'));
}

TEST_F(ConnectDriver, AnAutomaticReconnectGivenNoPasswordLogsInWithTheSavedOne) {
    ASSERT_EQ(Connect(Local(), u"alice", u"first"), 1);
    engine.m_bAutoReconnecting = 1;
    ASSERT_EQ(Connect(Local(), u"alice", u""), 1);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1].password, u"first");
    EXPECT_EQ(logins[1].passwordUtf8, "first");
    // The first connect was made by the user, so only the second one counts as a reconnect try.
    EXPECT_EQ(engine.m_nReconnectTries, 1);
}

TEST_F(ConnectDriver, ASamlLoginCarriesNoEarlierUsersUtf8Forms) {
    ASSERT_EQ(Connect(Local(), u"alice", u"first"), 1);
    engine.SetVPNType(kesvavpn::SSL_SAML_LOGIN);
    // An empty user is accepted for this login type, where a certificate-only login would be
    // refused. If the UTF-8 forms weren't cleared, this login would still carry alice and first.
    ASSERT_EQ(Connect(Local(), u"", u""), 1);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1].userUtf8, "");
    EXPECT_EQ(logins[1].passwordUtf8, "");
    EXPECT_TRUE(engine.m_strUserUtf8.empty());
    EXPECT_TRUE(engine.m_strPassUtf8.empty());
}

TEST_F(ConnectDriver, ResolveToIpv4OnlyAsksTheServiceForAGatewayGivenByName) {
    // The setting is read from a subkey named after the connection, here Office, which is the name
    // Connect passes.
    SetMachineDword(std::u16string(layout::kTunnelsKey) + u"\\Office", layout::kResolveToIpv4Only, 1);
    ASSERT_EQ(Connect(u"localhost:" + Wide(std::to_string(listener.Port()))), 1);
    EXPECT_EQ(engine.m_bResolveToIpv4Only, 1);
    ASSERT_EQ(CountOf(kSslvpnResolveFqdnIpv4Only), 1u);
    for (const peers::TunnelRequest& request : service.Requests()) {
        if (request.decoded.code == kSslvpnResolveFqdnIpv4Only) {
            // The service gets the host name alone, without the port.
            EXPECT_EQ(request.decoded.text, "localhost");
        }
    }
    ASSERT_EQ(Connect(Local()), 1);
    EXPECT_EQ(CountOf(kSslvpnResolveFqdnIpv4Only), 1u) << "an address literal is not resolved";

    // A name with a "\" would reach another key: its settings are not read.
    SetMachineDword(std::u16string(layout::kTunnelsKey) + u"\\Office\\x", layout::kResolveToIpv4Only, 1);
    // The flag is still 1 from the connects above, so the 0 shows that it is reset even when the
    // key isn't read.
    engine.GetConnectionSettings(u"Office\\x");
    EXPECT_EQ(engine.m_bResolveToIpv4Only, 0);
}

TEST_F(ConnectDriver, ThePassThroughRequestsReachTheService) {
    EXPECT_EQ(engine.ResolveFQDN(u"gw.example", 0), 1);
    EXPECT_EQ(engine.SortRedundantConnection(u"a.example;b.example"), 1);
    engine.RemoveFQDNFromHosts();
    // The first call triggers the one status request and the later ones reuse the initialised
    // agent. The texts are therefore found at index 1 and 2.
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{kSslvpnGetStatus, kSslvpnResolveFqdn, kSslvpnSortRedundantServers,
                                              kSslvpnRemoveFqdnFromHosts}));
    EXPECT_EQ(service.Requests()[1].decoded.text, "gw.example");
    EXPECT_EQ(service.Requests()[2].decoded.text, "a.example;b.example");
    service.Stop();
    // The first engine has already initialised its agent. A new one has to do so now, and that
    // fails while the service is stopped.
    RecordingEngine fresh;
    EXPECT_EQ(fresh.ResolveFQDN(u"gw.example", 1), 0) << "no service, no request";
    EXPECT_EQ(fresh.SortRedundantConnection(u"a"), 0);
}

TEST_F(ConnectDriver, TheLibrarysTextsAreUsedAndTheHostsResourceModuleIsGivenBack) {
    // 16976 is also the id of the library's own caption. If the engine looked in the host's
    // module, the box would read Host caption instead of Warning.
    static const standin::StringResource kHostTable[] = {{16976, u"Host caption"}, {16996, u"Host text"}};
    // The address of a static serves as a module handle that no other module shares.
    static int hostModuleTag = 0;
    HINSTANCE hostModule = &hostModuleTag;
    standin::RegisterStringTable(hostModule, kHostTable, 2);
    AfxSetResourceHandle(hostModule);
    SetMachineDword(kEscKeyUser, u"IsInstalled", 1);
    EXPECT_EQ(Connect(Local()), 0);
    // Undone before the assertions, because a failed ASSERT returns at once and would leave the
    // handle and the table in place for later tests.
    AfxSetResourceHandle(nullptr);
    standin::UnregisterStringTable(hostModule);
    ASSERT_EQ(tray->Boxes().size(), 1u);
    EXPECT_EQ(tray->Boxes()[0].caption, u"Warning");
    EXPECT_EQ(tray->Boxes()[0].text, u"To make SSL VPN connection work, please turn off IE Security Configuration");
}

TEST_F(ConnectDriver, TheResourceModuleIsRestoredOnEveryExit) {
    static int hostModuleTag = 0;
    HINSTANCE hostModule = &hostModuleTag;
    AfxSetResourceHandle(hostModule);
    EXPECT_EQ(Connect(Local()), 1);
    // Checked after a successful login and, further down, after a failed one, as the two leave
    // OnConnect in different ways.
    EXPECT_EQ(AfxGetResourceHandle(), hostModule);
    engine.m_bConnected = 0;
    ScriptLogin(0, -7200);
    EXPECT_EQ(Connect(Local()), 0);
    EXPECT_EQ(AfxGetResourceHandle(), hostModule);
    AfxSetResourceHandle(nullptr);
}

TEST_F(ConnectDriver, AWaiterInAnotherProcessSeesOneSignalPerFailedAttempt) {
    // Held open here, so the attempt opens this event rather than making one that dies with it.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kConnectFailedEvent);
    ASSERT_NE(event, nullptr);
    pipepeer::PeerProcess waiter({"wait-event", standin::Utf16ToUtf8(kConnectFailedEvent)});
    ASSERT_TRUE(waiter.Started());
    // The peer has to report ready before the failure is caused, so that its next line can only be
    // about the signal.
    ASSERT_EQ(waiter.ReadLine(), "ready");
    ScriptLogin(0, -7200);
    EXPECT_EQ(Connect(Local()), 0);
    EXPECT_EQ(waiter.ReadLine(), "signalled");
    // A timeout of 0 polls without waiting. A second signal from the same attempt would have
    // stayed set after the waiter took the first.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto-reset: the waiter took it";
    EXPECT_EQ(waiter.Finish(), 0);

    // The failing script is still in force. With no waiter left the signal stays set until the
    // first poll takes it, and the second poll finds nothing.
    EXPECT_EQ(Connect(Local()), 0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the next failure signals again";
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
}

struct LiteralCase {
    std::u16string text;
    int result;
};

TEST(ConnectDriverParts, ParseIpLiteralTellsAddressLiteralsFromNames) {
    RecordingEngine engine;
    // 0 means an address literal, with or without brackets, port or numeric zone; -1 means
    // anything else. An unclosed bracket, text after the bracket, an empty port, a port above
    // 65535 and a zone that isn't a number all turn a literal into a non-literal.
    const std::vector<LiteralCase> cases = {
        {u"10.0.0.1", 0},       {u"10.0.0.1:443", 0}, {u"::1", 0},          {u"[::1]", 0},
        {u"[fe80::1%2]:8443", 0}, {u"fe80::1%3", 0},  {u"gw.example", -1},  {u"", -1},
        {u"10.0.0", -1},        {u"[::1", -1},        {u"[::1]x", -1},      {u"10.0.0.1:70000", -1},
        {u"[::1]:", -1},        {u"::1%eth0", -1},
    };
    for (const LiteralCase& c : cases) EXPECT_EQ(engine.ParseIpLiteralW(c.text.c_str()), c.result) << standin::Utf16ToUtf8(c.text);
    EXPECT_EQ(engine.ParseIpLiteralW(nullptr), -1);
}

TEST(ConnectDriverParts, EnhancedSecurityIsOnWhenEitherComponentIsInstalled) {
    RecordingEngine engine;
    // With neither key switched on the answer is off, which gives the loop a known start.
    EXPECT_EQ(engine.IsIEEnhancedSecurityOn(), 0);
    const std::u16string base = u"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\";
    for (const char16_t* component : {u"{A509B1A7-37EF-4b3f-8CFC-4F3A74704073}", u"{A509B1A8-37EF-4b3f-8CFC-4F3A74704073}"}) {
        ActAs admin(options_fixture::kAdminSid, Role::Administrator);
        options_fixture::Key key(RegUtilCreateKey(HKEY_LOCAL_MACHINE, (base + component).c_str()));
        ASSERT_EQ(RegUtilSetDword(key.Get(), u"IsInstalled", 0), 1);
        EXPECT_EQ(engine.IsIEEnhancedSecurityOn(), 0) << "installed 0 is off";
        ASSERT_EQ(RegUtilSetDword(key.Get(), u"IsInstalled", 1), 1);
        EXPECT_EQ(engine.IsIEEnhancedSecurityOn(), 1);
        // Switched off again so that the next component is tested alone; otherwise the first would
        // keep the answer at 1.
        ASSERT_EQ(RegUtilSetDword(key.Get(), u"IsInstalled", 0), 1);
    }
}

TEST(ConnectDriverParts, WithoutALoginStepTheLoginConversationRuns) {
    RecordingEngine engine;
    int error = 0;
    _STATUS status{};
    // The conversation's own argument check: an empty host is refused before any request.
    EXPECT_EQ(engine.DoConnect(u"c", u"", 443, u"", u"u", SecureString(), u"p", SecureString(), error, status), 0);
    EXPECT_EQ(error, -2);
    EXPECT_EQ(engine.StatusCodes(), std::vector<DWORD>{30});
}

}  // namespace
