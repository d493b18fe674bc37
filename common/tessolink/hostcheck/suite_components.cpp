// The suite's own firewall and antivirus as its utility library reports them. The tests stop at the first
// component question answered no, in the order the utility library expects them asked.
#include "common/tessolink/hostcheck/host_status.h"
#include "platform/suite/utilsdll/settings.h"

namespace {

constexpr int kComponentAntivirus = 1;
constexpr int kComponentFirewall = 3;
constexpr int kComponentFirewallFilter = 15;

}  // namespace

int IsSuiteAntivirusActive() {
    return IsComponentInstalled(kComponentAntivirus) && IsComponentEnabled(kComponentAntivirus) &&
                   cfg_is_kmon_running()
               ? 1
               : 0;
}

int IsSuiteFirewallActive() {
    return IsComponentInstalled(kComponentFirewall) && IsComponentEnabled(kComponentFirewall) &&
                   IsComponentEnabled(kComponentFirewallFilter) && cfg_is_fw_running()
               ? 1
               : 0;
}
