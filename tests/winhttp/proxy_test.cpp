// The proxy comes from the stand-in's own setting only: proxy environment variables never apply, and a
// configured proxy (a real tinyproxy started by the test) carries the request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/win32/root.h"
#include "tests/support/test_environment.h"
#include "tests/winhttp/gateway_fixture.h"

// POSIX leaves this declaration to the program. It hands the test's own environment on to the
// spawned proxy.
extern char** environ;

namespace wintest {
namespace {

// The port field stays 0, so bind lets the kernel choose a free port and getsockname reads it
// back. Closing the socket leaves the port for the proxy to listen on.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A readiness probe: it connects over plain TCP and closes again without sending anything.
bool Accepting(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// tinyproxy in the foreground, its log in the test's root; stopped (by its own pid) at the end.
class Tinyproxy {
public:
    // Call once per object. False means that the program is not installed, could not be spawned,
    // or never accepted a connection in the time allowed.
    bool Start() {
        const char* program = "/usr/bin/tinyproxy";
        if (access(program, X_OK) != 0) return false;
        port_ = FreeLoopbackPort();
        std::string config = standin::RootPath("tinyproxy.conf");
        log_ = standin::RootPath("tinyproxy.log");
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // out and closed before the proxy is spawned to read it.
        std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nLogLevel Connect\n"
                              << "LogFile \"" << log_ << "\"\nMaxClients 20\nAllow 127.0.0.1\n";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // With -d the process does not detach, so pid_ stays the pid of the proxy itself and the
        // destructor's signal reaches it.
        const char* argv[] = {program, "-d", "-c", config.c_str(), nullptr};
        // posix_spawn returns the error number instead of setting errno, hence the test of rc.
        int rc = posix_spawn(&pid_, program, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        // A spawned process is not yet a listening one. Up to 500 tries with 10 ms between them
        // wait about five seconds.
        for (int i = 0; i < 500; ++i) {
            if (Accepting(port_)) return true;
            usleep(10000);
        }
        return false;
    }
    // pid_ is set once the spawn succeeds, so a proxy that never began to accept is stopped as
    // well. waitpid then reaps it, so that no zombie is left.
    ~Tinyproxy() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    // Reads the file anew at each call, so two results can be compared to see whether anything was
    // logged in between.
    std::string Log() const { return testenv::ReadFile(log_); }

private:
    pid_t pid_ = 0;
    int port_ = 0;
    std::string log_;
};

class ProxyTest : public GatewayTest {
protected:
    // A new session, so that it takes the settings in force now.
    HINTERNET ReopenWithSettings(const standin::winhttp::Settings& settings) {
        WinHttpCloseHandle(connect_);
        WinHttpCloseHandle(session_);
        standin::winhttp::SetSettingsForTesting(settings);
        session_ = OpenSession();
        connect_ = WinHttpConnect(session_, u"localhost", static_cast<INTERNET_PORT>(gateway_->Port()), 0);
        return connect_;
    }
};

TEST_F(ProxyTest, ProxyEnvironmentVariablesAreIgnored) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
        // Nothing is expected to listen on port 1, so a request that obeyed one of these variables
        // would fail instead of completing.
        setenv(name, "http://127.0.0.1:1", 1);
    }
    setenv("NO_PROXY", "", 1);
    gateway_->Reply("/", Page("direct"));
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    // Reopened after the variables are set, so that a session which read them at its opening would
    // be caught too.
    ReopenWithSettings(settings);
    RequestOutcome outcome = RunRequest(connect_, RequestOptions{});
    EXPECT_TRUE(outcome.complete) << outcome.error;
    EXPECT_EQ(outcome.body, "direct");
}

TEST_F(ProxyTest, TheStandInsProxySettingRoutesTheRequestThroughTheProxy) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.Start()) << "tinyproxy is installed by scripts/install-deps.sh";
    gateway_->Reply("/remote/info", Page("via proxy"));
    standin::winhttp::Settings settings;
    settings.trustAnchors = testpki::Path("trust.pem");
    settings.proxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
    ReopenWithSettings(settings);
    RequestOptions options;
    options.path = u"/remote/info";
    RequestOutcome outcome = RunRequest(connect_, options);
    ASSERT_TRUE(outcome.complete) << outcome.error;
    EXPECT_EQ(outcome.body, "via proxy");
    // The body would be the same over a direct connection; the CONNECT line with the gateway's
    // port is what proves the route.
    EXPECT_NE(proxy.Log().find("CONNECT localhost:" + std::to_string(gateway_->Port())), std::string::npos)
        << proxy.Log();

    // Access type 1 (no proxy) goes direct even with the setting.
    HINTERNET direct = WinHttpOpen(u"t", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, WINHTTP_FLAG_ASYNC);
    HINTERNET directConnect = WinHttpConnect(direct, u"localhost", static_cast<INTERNET_PORT>(gateway_->Port()), 0);
    // The request above has already left its lines in the log, so the check compares against this
    // snapshot. One more proxied request would add to it.
    std::string before = proxy.Log();
    EXPECT_TRUE(RunRequest(directConnect, options).complete);
    EXPECT_EQ(proxy.Log(), before);
    WinHttpCloseHandle(directConnect);
    WinHttpCloseHandle(direct);
}

}  // namespace
}  // namespace wintest
