// The host-check subsystem as the engine's tests give it: a fixed host status, the interval a policy
// reports and the virtual-desktop flag, and a record of what the engine asked. Safe from any thread: the
// periodic reports ask on a thread of their own.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/tessolink/session/host_check_source.h"

namespace sessiontest {

class FixedHostCheck : public tessolink::session::HostCheckSource {
public:
    FixedHostCheck(std::string status, int interval, std::string flag = "11");

    int RunPolicy(const char* policy, char* status) override;
    void BuildStatus(char* status) override;
    std::string PhModuleFlag() override;

    // The policies run, in order; "(none)" for a run without a document.
    std::vector<std::string> Policies() const;
    int PlainBuilds() const;

private:
    void WriteStatus(char* status) const;

    mutable std::mutex mutex_;
    const std::string status_;
    const int interval_;
    const std::string flag_;
    std::vector<std::string> policies_;
    int plainBuilds_ = 0;
};

}  // namespace sessiontest
