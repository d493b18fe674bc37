// What the stand-alone client's pipe tests share: the tunnel service's double in a second process,
// running as the tunnel service's default account, and writes into the status it answers with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/tessolink/tunnel/sslvpn_daemon_client.h"
#include "platform/win32/clock.h"
#include "tests/peers/tunnel_service/tunnel_service_process.h"

namespace daemontest {

inline constexpr char kSystemSid[] = "S-1-5-18";

inline peers::TunnelServiceProcess StartService(const char* sid = kSystemSid) {
    return peers::TunnelServiceProcess({std::string("TESSOLINK_SID=") + sid});
}

// Writes `bytes` into the double's status at `offset`.
inline void SetStatusBytes(peers::TunnelServiceProcess& service, size_t offset, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(service.Command("status " + std::to_string(offset) + " " + peers::ToHex(bytes.data(), bytes.size())),
              "ok");
}

inline std::vector<uint8_t> U32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

inline std::vector<uint8_t> Text(const std::string& text, bool terminated = true) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminated) bytes.push_back(0);
    return bytes;
}

// The double's connection count ("state UP ADAPTER CONNECTIONS").
inline size_t Connections(peers::TunnelServiceProcess& service) {
    const std::string state = service.Command("state");
    return std::stoul(state.substr(state.rfind(' ') + 1));
}

// The cached handle is process-wide: every test starts without one.
class DaemonClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::clock::SetMode(standin::clock::Mode::Manual);
        DaemonPipeClose();
    }
    void TearDown() override { DaemonPipeClose(); }
};

}  // namespace daemontest
