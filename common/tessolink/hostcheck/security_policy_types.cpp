/*
 * Pairs each policy type's text with the function that checks it, in one constant table of three
 * rows.
 */
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/security_product_policy.h"

namespace tessolink::hostcheck {

const SecurityPolicyType kSecurityPolicyTypes[3] = {
    {"Firewall", CheckFirewallPolicy},
    {"AntiVirus", CheckAntiVirusPolicy},
    {"AntiSpyware", CheckAntiSpywarePolicy},
};

}  // namespace tessolink::hostcheck
