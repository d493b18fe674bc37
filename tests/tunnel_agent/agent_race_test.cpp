// Several threads share one agent, as the engine's threads and outside suite callers do: every request
// and its reply stay together, and a setter never mixes its text with another thread's.
#include <atomic>
#include <thread>

#include "tests/tunnel_agent/agent_test_base.h"

namespace agenttest {
namespace {

TEST_F(InProcessAgentTest, ThreadsSharingAnAgentEachGetTheirOwnReplies) {
    CSslvpnAgent agent;
    ASSERT_EQ(agent.Initialize(), 1);
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    // The names differ in letter and in length, so a text mixed from both threads, or a short one
    // with the tail of a longer one, equals neither.
    const std::string names[2] = {std::string(200, 'a'), std::string(250, 'b')};
    auto worker = [&](int id) {
        for (int i = 0; i < 150; ++i) {
            _STATUS status{};
            uint16_t code = 0;
            int result = 0;
            // Shifting by the id makes the threads send different kinds of request at the same
            // moment, so a reply that went to the wrong thread is likely to carry another code.
            switch ((i + id) % 3) {
                case 0:
                    code = kSslvpnGetStatus;
                    result = agent.GetSslvpnStatus(&status);
                    break;
                case 1:
                    code = kSslvpnSortRedundantServers;
                    result = agent.SortSslvpnRedundantServers(names[id % 2].c_str(), &status);
                    break;
                default:
                    code = kSslvpnSetVersion;
                    agent.SetSslvpnUsername(id % 2 == 0 ? "even" : "odd");
                    result = agent.SetSslvpnVersion(static_cast<DWORD>(id), &status);
                    break;
            }
            if (result != 1) ++failures;
            // The double mirrors the request's code into the status, so a reply taken from another
            // kind of request is counted here. The counters are atomic because four threads raise
            // them; they are checked after the joins.
            if (StatusCode(status) != code) ++mismatches;
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id) threads.emplace_back(worker, id);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // The service's side of the same rule: each list arrived whole, although the setters share one
    // record inside the agent.
    for (const peers::TunnelRequest& request : service.Requests()) {
        if (request.decoded.code == kSslvpnSortRedundantServers) {
            EXPECT_TRUE(request.decoded.text == names[0] || request.decoded.text == names[1]);
        }
    }
}

}  // namespace
}  // namespace agenttest
