// Threads querying at once share the cached pipe: each exchange stays whole.
#include <thread>
#include <vector>

#include "common/tessolink/tunnel/sslvpn_pipe_request.h"
#include "tests/daemon_client/daemon_client_fixture.h"

namespace daemontest {
namespace {

TEST_F(DaemonClientTest, TwoThreadsQueryingAtOnceEachGetTheirOwnReply) {
    peers::TunnelServiceProcess service = StartService();
    ASSERT_TRUE(service.Ready());
    SetStatusBytes(service, 8, U32(1));
    SetStatusBytes(service, 520, Text("Office"));
    constexpr int kQueries = 40;
    std::vector<int> failures(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < kQueries; ++i) {
                TunnelStatusRecord record;
                std::u16string name;
                const bool ok = t == 0 ? QueryTunnelStatus(&record) == 0 && record.dwState == 2 &&
                                             std::u16string(record.szName) == u"Office"
                                       : QueryTunnelStatusEx(&name, nullptr, nullptr) == 0 && name == u"Office";
                if (!ok) ++failures[t];
                // A close from another thread waits for the exchange on the handle to end.
                if (i % 10 == 9) DaemonPipeClose();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    EXPECT_EQ(service.Dump(2 * kQueries).size(), size_t{2 * kQueries}) << "one request per query";
}

}  // namespace
}  // namespace daemontest
