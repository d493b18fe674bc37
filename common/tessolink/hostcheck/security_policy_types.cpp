#include "common/tessolink/hostcheck/host_check_policy.h"

namespace tessolink::hostcheck {

// The security-product checks plug in here; until one is there, its type fails.
const SecurityPolicyType kSecurityPolicyTypes[3] = {
    {"Firewall", nullptr},
    {"AntiVirus", nullptr},
    {"AntiSpyware", nullptr},
};

}  // namespace tessolink::hostcheck
