// Policies for the evaluation tests: one "Policy" element read into a tree, and the host check's log
// switched on so that its lines can be looked at.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/test_environment.h"

namespace hostchecktest {

inline std::unique_ptr<CHostCheckPolicy> ReadPolicy(const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    auto policy = std::make_unique<CHostCheckPolicy>();
    policy->Read(document.FirstChildElement());
    return policy;
}

struct CheckOutcome {
    bool passed;
    HostCheckErrorBits bits;
};

inline CheckOutcome Check(const std::string& xml) {
    const auto policy = ReadPolicy(xml);
    HostCheckErrorBits bits = 0xDEADBEEF;
    CHostCheckResult result;
    const bool passed = policy->DoCheck(&result, &bits);
    return {passed, bits};
}

// Switches the host check's log on at the trace level; call before the first line is written.
inline void EnableHostCheckLog() {
    HKEY key = nullptr;
    const DWORD level = tessolink::hostcheck::kLogTrace;
    RegCreateKeyExA(HKEY_CURRENT_USER, tessolink::hostcheck::kLogLevelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExA(key, tessolink::hostcheck::kLogLevelValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level),
                   sizeof level);
    RegCloseKey(key);
}

inline std::string HostCheckLogText() {
    return testenv::ReadFile(
        standin::HostPath(standin::LocalAppDataPath() + u"\\Talmora\\SslvpnClient\\LogFiles\\HostCheckLog.txt"));
}

}  // namespace hostchecktest
