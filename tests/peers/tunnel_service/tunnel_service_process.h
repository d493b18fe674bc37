// Runs the tunnel service's double (tunnel_service_main.cpp) as a second process in the test's root,
// started with posix_spawn. Commands go to its input, answers come from its output, one a line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/peers/tunnel_service/tunnel_service_double.h"

namespace peers {

class TunnelServiceProcess {
public:
    // `environment` entries ("NAME=value") replace or add to this process's environment; the root is
    // always this process's root. TESSOLINK_SID picks the user the double runs as.
    explicit TunnelServiceProcess(std::vector<std::string> environment, std::vector<std::string> arguments = {});
    ~TunnelServiceProcess();
    TunnelServiceProcess(const TunnelServiceProcess&) = delete;
    TunnelServiceProcess& operator=(const TunnelServiceProcess&) = delete;

    // True once the double said "ready".
    bool Ready() const { return ready_; }
    // Sends one command and returns the first line of its answer.
    std::string Command(const std::string& command);
    // The requests recorded since the last call, once at least `least` came in all.
    std::vector<TunnelRequest> Dump(size_t least);

private:
    std::string ReadLine();
    void WriteLine(const std::string& line);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    bool ready_ = false;
};

}  // namespace peers
