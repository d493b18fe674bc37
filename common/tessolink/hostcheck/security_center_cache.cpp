/*
 * Defines the shared connection pointers and releases them through one routine, which the unload
 * hook also uses.
 */
#include "common/tessolink/hostcheck/security_center_cache.h"

IWbemLocator* g_pWbemLocator = nullptr;
IWbemServices* g_pSecurityCenterServices = nullptr;

namespace tessolink::hostcheck {
namespace {

// Takes the pointer by reference to null the caller's own slot, so a repeated release does
// nothing.
template <class Interface>
void ReleaseAndEmpty(Interface*& slot) {
    if (slot != nullptr) {
        slot->Release();
        slot = nullptr;
    }
}

}  // namespace

void ReleaseSecurityCenterCache() {
    // The services first: they were made from the locator.
    ReleaseAndEmpty(g_pSecurityCenterServices);
    ReleaseAndEmpty(g_pWbemLocator);
}

bool HostCheckObjectsStartup() {
    return true;
}

void HostCheckObjectsCleanup() {
    ReleaseSecurityCenterCache();
}

}  // namespace tessolink::hostcheck
