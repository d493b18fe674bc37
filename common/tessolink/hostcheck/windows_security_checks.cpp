// The Windows-side tests of the Firewall and AntiVirus policies: Windows Firewall's own policy objects
// and Microsoft Defender's state through WMI.
#include "common/tessolink/hostcheck/security_center_query.h"
#include "common/tessolink/hostcheck/security_product_policy.h"
#include "common/tessolink/runtime/com_holders.h"
#include "common/tessolink/runtime/log_bridge.h"
#include "platform/com/netfw.h"
#include "platform/com/wbem.h"

namespace {

using tessolink::BString;
using tessolink::ComPtr;

constexpr int kLogLevel = 3;

// Pairs a profile's firewall constant with the word used for it in the log.
struct ProfileName {
    NET_FW_PROFILE_TYPE2 type;
    const char* name;
};
constexpr ProfileName kProfiles[] = {
    {NET_FW_PROFILE2_DOMAIN, "domain"},
    {NET_FW_PROFILE2_PRIVATE, "private"},
    {NET_FW_PROFILE2_PUBLIC, "public"},
};

// All three profiles on. A profile counts as on only for VARIANT_TRUE, though any answer but
// VARIANT_FALSE is logged as enabled; an unanswered one counts as off.
bool AllProfilesOn(INetFwPolicy2* policy) {
    // The loop doesn't stop at the first profile that is off, so each profile that answers still
    // gets its log line.
    bool allOn = true;
    for (const ProfileName& profile : kProfiles) {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        const HRESULT hr = policy->get_FirewallEnabled(profile.type, &enabled);
        if (SUCCEEDED(hr)) {
            SslvpnLog(kLogLevel, "WindowsFirewallFSettingsCheck Firewall is %s for the %s profile",
                      enabled != VARIANT_FALSE ? "enabled" : "disabled", profile.name);
        }
        allOn = allOn && SUCCEEDED(hr) && enabled == VARIANT_TRUE;
    }
    return allOn;
}

// The firewall manager's answer for the current profile; false when any step of the way fails.
bool CurrentProfileAnswer(VARIANT_BOOL& enabled) {
    // Each interface is obtained from the one before it, and the holders release them in reverse
    // order on every return. `enabled` is written by the last call only, so the caller sets it
    // beforehand.
    ComPtr<INetFwMgr> manager;
    if (FAILED(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                reinterpret_cast<void**>(manager.Out())))) {
        return false;
    }
    ComPtr<INetFwPolicy> localPolicy;
    if (FAILED(manager->get_LocalPolicy(localPolicy.Out())) || !localPolicy) return false;
    ComPtr<INetFwProfile> profile;
    if (FAILED(localPolicy->get_CurrentProfile(profile.Out())) || !profile) return false;
    return SUCCEEDED(profile->get_FirewallEnabled(&enabled));
}

// Asks for the three profiles first and then for the current one, whose answer replaces the
// combined result when it can be had. With the public profile off and a current domain profile on,
// the result is true. The combined result stands only when the older manager interface gives no
// answer. COM must already be initialized on the calling thread.
bool FirewallOn() {
    ComPtr<INetFwPolicy2> policy;
    if (FAILED(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                reinterpret_cast<void**>(policy.Out())))) {
        return false;
    }
    bool on = AllProfilesOn(policy.Get());
    VARIANT_BOOL current = VARIANT_FALSE;
    if (CurrentProfileAnswer(current)) {
        on = current == VARIANT_TRUE;
        SslvpnLog(kLogLevel, "WindowsFirewallFSettingsCheck The firewall current profile is %s", on ? "ON" : "OFF");
    }
    return on;
}

// Connects to the Defender namespace, queries its status class and reads one property from each
// instance. Failure at any step before the walk gives false, the same answer as protection being
// off, and leaves only the caller's result line in the log.
bool DefenderRealTimeProtectionOn() {
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Out())))) {
        return false;
    }
    const BString nameSpace(u"Root\\Microsoft\\Windows\\Defender");
    ComPtr<IWbemServices> services;
    // SysAllocString gives null when memory runs out, so the name is tested before it goes to the
    // server. The services pointer is tested as well as the result code, because it is
    // dereferenced later.
    if (nameSpace.Get() == nullptr ||
        FAILED(locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.Out())) ||
        !services) {
        return false;
    }
    // The blanket belongs to this proxy and must be set before ExecQuery, which is called through
    // it: WMI needs the impersonation level to act for the caller.
    if (FAILED(CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        return false;
    }
    const BString language(u"WQL");
    const BString query(u"SELECT * FROM MSFT_MpComputerStatus ");
    ComPtr<IEnumWbemClassObject> instances;
    // With the return-immediately flag the call comes back before the query has run, so a query
    // error may show up only in Next below.
    if (FAILED(services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, instances.Out())) ||
        !instances) {
        return false;
    }
    bool on = false;
    for (;;) {
        // A fresh holder for each round releases the previous instance before the next one is
        // fetched.
        ComPtr<IWbemClassObject> status;
        ULONG returned = 0;
        // At the end of the list Next returns WBEM_S_FALSE, which counts as success, so the loop
        // ends on the returned count of 0 and not on FAILED.
        if (FAILED(instances->Next(WBEM_INFINITE, 1, status.Out(), &returned)) || returned == 0 || !status) break;
        // One instance with the property true is enough; later instances can't turn the result off
        // again.
        if (tessolink::hostcheck::ReadTrue(status.Get(), u"RealTimeProtectionEnabled")) {
            on = true;
            SslvpnLog(kLogLevel, "RealTimeProtectionEnabled :true\n");
        }
    }
    return on;
}

}  // namespace

// The log gets the result line on every call, also when FirewallOn gave up early and logged
// nothing itself.
bool WindowsFirewallFSettingsCheck() {
    const bool on = FirewallOn();
    SslvpnLog(kLogLevel, "WindowsFirewallFSettingsCheck() result=%d", on ? 1 : 0);
    return on;
}

bool WindowsDefenderAvRtpCheck() {
    const bool on = DefenderRealTimeProtectionOn();
    SslvpnLog(kLogLevel, "WindowsDefenderAvRtpCheck() result=%d", on ? 1 : 0);
    return on;
}
