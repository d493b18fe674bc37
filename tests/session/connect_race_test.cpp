// OnConnect on two host threads of one engine: the connect lock lets one attempt run at a time, and a
// failed attempt settles the engine's state before the next one starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "tests/peers/tunnel_service/tunnel_service_double.h"
#include "tests/session/support/recording_engine.h"
#include "tests/session/support/trusted_tunnel_service.h"

namespace {

using sessiontest::RecordingEngine;

// Listens on 127.0.0.1 for as long as it lives; the port it got.
int ListenOnLoopback(int& fd) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 64) != 0) return 0;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

TEST(ConnectRaces, AttemptsRunOneAtATimeAndEachLoginSeesItsOwnAttemptActive) {
    standin::clock::SetMode(standin::clock::Mode::Real);
    ASSERT_NO_FATAL_FAILURE(sessiontest::TrustTheTestUsersTunnelService());
    peers::TunnelServiceDouble service;
    ASSERT_EQ(service.Start(), ERROR_SUCCESS);
    int fd = -1;
    const int port = ListenOnLoopback(fd);
    ASSERT_NE(port, 0);
    const std::string portText = std::to_string(port);
    const std::u16string server = u"127.0.0.1:" + std::u16string(portText.begin(), portText.end());

    RecordingEngine engine;
    engine.m_dwRequestSource = static_cast<kesvavpn::VPNInitiatorType>(1);
    std::atomic<int> inLogin{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> inactiveLogins{0};
    std::atomic<int> logins{0};
    engine.SetLoginStep([&](const tessolink::session::LoginRequest&, int& error, _STATUS&) {
        if (inLogin.fetch_add(1) != 0) ++overlaps;
        if (engine.m_bWebSessionActive == 0) ++inactiveLogins;
        std::this_thread::yield();
        ++logins;
        inLogin.fetch_sub(1);
        error = -1111;  // every attempt fails, so the next one starts from the failure end
        return 0;
    });

    constexpr int kAttemptsPerThread = 20;
    std::vector<std::thread> hosts;
    for (int t = 0; t < 2; ++t) {
        hosts.emplace_back([&] {
            for (int i = 0; i < kAttemptsPerThread; ++i) {
                EXPECT_EQ(engine.OnConnect(u"Office", u"alice", u"pw", server.c_str(), u"", 1, 1, 0), 0);
            }
        });
    }
    for (std::thread& host : hosts) host.join();
    close(fd);
    EXPECT_EQ(logins, 2 * kAttemptsPerThread);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(inactiveLogins, 0) << "a failed attempt must not end the next one's web session";
    EXPECT_EQ(engine.m_bWebSessionActive, 0);
}

}  // namespace
