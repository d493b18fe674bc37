// The engine's one road into the host-check subsystem.
#include "common/tessolink/hostcheck/host_check_xml.h"
#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/session/host_check_source.h"

namespace tessolink::session {

namespace {

static_assert(kHostStatusBytes == tessolink::hostcheck::kHostStatusBufferBytes);

class SubsystemSource final : public HostCheckSource {
public:
    int RunPolicy(const char* policy, char* status) override {
        CHostCheckXml document;
        CHostCheckResult result;
        if (policy != nullptr) document.Parse(policy);
        RunHostCheckPolicies(&document, &result, status);
        return document.GetInterval();
    }

    void BuildStatus(char* status) override { BuildHostStatus(status); }

    std::string PhModuleFlag() override {
        char* flag = GetPhModuleFlag();
        std::string text = flag != nullptr ? flag : "";
        FreeHostCheckString(flag);
        return text;
    }
};

}  // namespace

HostCheckSource& SystemHostCheckSource() {
    // Stateless: the subsystem keeps its own process-wide state behind its lock.
    static SubsystemSource source;
    return source;
}

}  // namespace tessolink::session
