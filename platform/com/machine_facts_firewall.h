// The "firewall" fact: what Windows Firewall's COM objects answer (platform/com/netfw.h).
//   "firewall": {"policy2": {"create": "0x0", "domain": true, "private": false, "public": 1},
//                "manager": {"create": "0x0", "localPolicy": "0x0", "currentProfile": "0x0", "enabled": true}}
// An answer is true (VARIANT_TRUE), false (VARIANT_FALSE), another integer (that VARIANT_BOOL as it is,
// which some systems give) or a hexadecimal text (the call fails with that result); a missing answer is
// VARIANT_FALSE. "create", "localPolicy" and "currentProfile" are call results (missing: S_OK). Without
// the fact, or without one of its two objects, that object's class is not registered.
#pragma once

#include <cstdint>
#include <optional>

namespace standin::facts {

struct FirewallAnswer {
    int32_t result = 0;  // the call's HRESULT
    int16_t value = 0;   // the VARIANT_BOOL when it succeeded
};

struct FirewallPolicy2Fact {
    int32_t create = 0;
    FirewallAnswer domain, privateProfile, publicProfile;
};

struct FirewallManagerFact {
    int32_t create = 0;
    int32_t localPolicy = 0;
    int32_t currentProfile = 0;
    FirewallAnswer enabled;
};

struct FirewallFact {
    std::optional<FirewallPolicy2Fact> policy2;
    std::optional<FirewallManagerFact> manager;
};

FirewallFact Firewall();

}  // namespace standin::facts
