/*
 * Answers a health query with the highest state value among the requested provider bits, and hands
 * the loader the address of that one function.
 */
#include "platform/com/wscapi.h"

#include <cstring>

#include "platform/com/machine_facts_wmi.h"

extern "C" HRESULT WscGetSecurityProviderHealth(DWORD providers, WSC_SECURITY_PROVIDER_HEALTH* health) {
    if (health == nullptr) {
        return E_INVALIDARG;
    }
    const auto fact = standin::facts::WscApi();
    if (FAILED(fact.result)) {
        return fact.result;
    }
    int worst = WSC_SECURITY_PROVIDER_HEALTH_GOOD;
    // Shifting past bit 31 gives 0 and ends the loop; with no bits requested the answer stays
    // GOOD.
    for (DWORD bit = 1; bit != 0; bit <<= 1) {
        if ((providers & bit) == 0) {
            continue;
        }
        // A requested bit without a fact counts as NOTMONITORED: 0x5 with only 0x1 listed, as
        // GOOD, gives 1.
        int value = WSC_SECURITY_PROVIDER_HEALTH_NOTMONITORED;
        for (const auto& [provider, state] : fact.health) {
            if (provider == bit) {
                value = state;
            }
        }
        worst = value > worst ? value : worst;
    }
    *health = static_cast<WSC_SECURITY_PROVIDER_HEALTH>(worst);
    return fact.result;
}

namespace standin::wsc {

bool ModulePresent() {
    return facts::WscApi().present;
}

FARPROC Export(const char* name) {
    if (std::strcmp(name, "WscGetSecurityProviderHealth") != 0 || !facts::WscApi().exported) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(&WscGetSecurityProviderHealth);
}

}  // namespace standin::wsc
