/*
 * Answers with a status, interval and flag fixed at construction, and keeps the policies and the
 * number of plain builds for a test to read back, with one mutex guarding that record.
 */
#include "tests/session/support/fixed_host_check.h"

#include <algorithm>
#include <cstring>

namespace sessiontest {

FixedHostCheck::FixedHostCheck(std::string status, int interval, std::string flag)
    : status_(std::move(status)), interval_(interval), flag_(std::move(flag)) {}

void FixedHostCheck::WriteStatus(char* status) const {
    // Copies at most kHostStatusBytes - 1 bytes and writes no terminator, so the caller must hand
    // in a zeroed buffer of kHostStatusBytes for the status to end properly.
    std::memcpy(status, status_.data(), std::min(status_.size(), tessolink::session::kHostStatusBytes - 1));
}

int FixedHostCheck::RunPolicy(const char* policy, char* status) {
    std::lock_guard<std::mutex> lock(mutex_);
    policies_.emplace_back(policy != nullptr ? policy : "(none)");
    WriteStatus(status);
    return interval_;
}

void FixedHostCheck::BuildStatus(char* status) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++plainBuilds_;
    WriteStatus(status);
}

std::string FixedHostCheck::PhModuleFlag() { return flag_; }

std::vector<std::string> FixedHostCheck::Policies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return policies_;
}

int FixedHostCheck::PlainBuilds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plainBuilds_;
}

}  // namespace sessiontest
