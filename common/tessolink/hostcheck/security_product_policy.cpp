/*
 * Answers the three policy checks with one routine, CheckSecurityProduct, steered by a
 * ProductClass constant for each type. It tries the sources from the most direct to the broadest
 * and returns at the first that decides; the walk over Security Center's list comes last. The
 * locator and services pointers are process-wide globals, so everything from ConnectCached onward
 * relies on the lock taken at the start. Early failures store a single error bit, while a failed
 * walk can combine several.
 */
#include "common/tessolink/hostcheck/security_product_policy.h"

#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/host_check_run.h"
#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_cache.h"
#include "common/tessolink/hostcheck/security_center_query.h"
#include "common/tessolink/runtime/com_holders.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"

namespace {

namespace hc = tessolink::hostcheck;
using tessolink::BString;
using tessolink::ComPtr;
using tessolink::Variant;

constexpr DWORD kLocatorContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

// What one of the three policy types asks.
struct ProductClass {
    bool (*windowsSide)();  // the Windows-side test for any product; null: none
    DWORD provider;         // the Security Center provider category
    const char* const* suiteGuids;  // the suite's own products (null-ended), decided by `suiteTest`
    // Called only after SuiteGuid has found a match, so it may be null when `suiteGuids` is null;
    // a class with GUIDs must have it.
    int (*suiteTest)();
    const char16_t* query;
    // When false, the up-to-date probe is not called and the test counts as passed.
    bool asksUpToDate;
};

// The closing nullptr is what ends the loop in SuiteGuid.
const char* const kSuiteFirewallGuids[] = {"{528CB157-D384-4593-AAAA-E42DFF111CED}",
                                           "{006D9983-6839-71D6-14E6-D7AD47ECD682}", nullptr};
const char* const kSuiteAntivirusGuids[] = {"{C86EC76D-5A4C-40E7-BD94-59358E544D81}",
                                            "{0097BE34-1782-9DB3-1D78-E641E660F2EA}", nullptr};

const ProductClass kFirewall = {WindowsFirewallFSettingsCheck, WSC_SECURITY_PROVIDER_FIREWALL, kSuiteFirewallGuids,
                                IsSuiteFirewallActive, u"Select * from FirewallProduct", false};
const ProductClass kAntiVirus = {WindowsDefenderAvRtpCheck, WSC_SECURITY_PROVIDER_ANTIVIRUS, kSuiteAntivirusGuids,
                                 IsSuiteAntivirusActive, u"Select * from AntiVirusProduct", true};
// With no Windows-side test and no suite products, an empty product starts at the provider health
// and a named one goes straight to Security Center's list.
const ProductClass kAntiSpyware = {nullptr, WSC_SECURITY_PROVIDER_ANTISPYWARE, nullptr, nullptr,
                                   u"Select * from AntiSpywareProduct", true};

// kUnknown means the question could not be asked and lets the product list decide; kNotGood is a
// real answer and ends the check.
enum class Health { kGood, kNotGood, kUnknown };

Health ProviderHealth(DWORD provider) {
    const WscGetSecurityProviderHealthProc health = GetWscHealthProc();
    if (health == nullptr) return Health::kUnknown;
    // Starts as poor, so a call that succeeds without storing a value cannot pass as good. Success
    // codes other than S_OK, such as S_FALSE, are also judged by this value.
    WSC_SECURITY_PROVIDER_HEALTH value = WSC_SECURITY_PROVIDER_HEALTH_POOR;
    if (FAILED(health(provider, &value))) return Health::kUnknown;
    return value == WSC_SECURITY_PROVIDER_HEALTH_GOOD ? Health::kGood : Health::kNotGood;
}

const char* const* SuiteGuid(const ProductClass& cls, const char* product) {
    for (const char* const* guid = cls.suiteGuids; guid != nullptr && *guid != nullptr; ++guid) {
        // The comparison is exact, including case, whereas Matches ignores case for listed
        // products.
        if (std::strcmp(product, *guid) == 0) return guid;
    }
    return nullptr;
}

// The cached services of "root\SecurityCenter2", made as far as needed; the failure's bit otherwise, with
// the entry that failed emptied so the next check tries again.
HostCheckErrorBits ConnectCached() {
    // The caller must hold the host-check lock, since both pointers are tested and filled here
    // without any other guard. Pointers that are already set are reused as they are.
    if (g_pWbemLocator == nullptr) {
        const HRESULT hr = CoCreateInstance(CLSID_WbemAdministrativeLocator, nullptr, kLocatorContext, IID_IWbemLocator,
                                            reinterpret_cast<void**>(&g_pWbemLocator));
        if (FAILED(hr) || g_pWbemLocator == nullptr) {
            hc::ProbeLog("\t\t\tCoCreateInstance()=0x%08X\n", hr);
            hc::ReleaseSecurityCenterCache();
            return hc::kBitNoLocator;
        }
    }
    if (g_pSecurityCenterServices == nullptr) {
        const BString nameSpace(u"root\\SecurityCenter2");
        // A failed text allocation is turned into an HRESULT so that it takes the same log and
        // cleanup path as a failed connection.
        const HRESULT hr = nameSpace.Get() == nullptr
                               ? E_OUTOFMEMORY
                               : g_pWbemLocator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr,
                                                               nullptr, &g_pSecurityCenterServices);
        if (FAILED(hr) || g_pSecurityCenterServices == nullptr) {
            hc::ProbeLog("\t\t\tConnectServer()=0x%08X\n", hr);
            if (g_pSecurityCenterServices != nullptr) {
                g_pSecurityCenterServices->Release();
                g_pSecurityCenterServices = nullptr;
            }
            // The locator stays cached, so the next check repeats only ConnectServer.
            return hc::kBitNoConnection;
        }
    }
    return 0;
}

// The outcome of the walk: whether the last object looked at matched, and the tests of the last one
// tested.
struct Walk {
    bool matched = false;
    bool upToDate = false;
    bool enabled = false;
    bool versionOk = false;
};

bool Passed(const ProductClass& cls, const Walk& walk) {
    return walk.matched && (!cls.asksUpToDate || walk.upToDate) && walk.enabled && walk.versionOk;
}

// True when the object is the product asked for: any object for an empty product, else equal ignoring
// case in the property the product's form selects.
bool Matches(IWbemClassObject* object, const std::u16string& product, bool byGuid) {
    Variant value;
    // The property must be readable text even when any product will do, so an object without an
    // "instanceGuid" never matches.
    if (!hc::ReadText(object, byGuid ? u"instanceGuid" : u"displayName", value)) return false;
    return product.empty() || _wcsicmp(value.Text(), product.c_str()) == 0;
}

void RunProductTests(const ProductClass& cls, const ComPtr<IWbemClassObject>& object, const char* version, Walk& walk) {
    // Each probe takes over a reference of its own.
    walk.upToDate = !cls.asksUpToDate || IsSecurityProductUpToDate(object.Share(), TRUE) == 1;
    // No test is skipped when an earlier one fails, because each result feeds its own error bit
    // after the walk.
    walk.enabled = IsSecurityProductEnabled(object.Share(), TRUE) == 1;
    walk.versionOk = CheckProductVersion(object.Share(), version, TRUE) == 1;
}

bool CheckSecurityProduct(const ProductClass& cls, const char* product, const char* version,
                          HostCheckErrorBits* errorBits) {
    // The kept connection is shared by every engine of the process.
    const std::lock_guard<std::recursive_mutex> hold(hc::HostCheckLock());
    HostCheckErrorBits scratch = 0;
    // Without a caller's variable the bits go to a local one, so the code below can write them
    // without testing for null.
    HostCheckErrorBits& bits = errorBits != nullptr ? *errorBits : scratch;
    bits = 0;
    if (product == nullptr) {
        bits = hc::kBitNoTarget;
        return false;
    }
    // A null version is treated like an empty one, so CheckProductVersion always receives a valid
    // string.
    if (version == nullptr) version = "";
    if (*product == '\0') {
        // Only a yes decides here; a no moves on to the provider health, since another vendor's
        // product may be protecting the host.
        if (cls.windowsSide != nullptr && cls.windowsSide()) return true;
        switch (ProviderHealth(cls.provider)) {
            case Health::kGood:
                return true;
            case Health::kNotGood:
                bits = hc::kBitHealthNotGood;
                return false;
            case Health::kUnknown:
                break;  // Security Center's product list decides
        }
    }
    // The suite's own component test is final for these GUIDs, and Security Center is not asked
    // about them.
    if (SuiteGuid(cls, product) != nullptr) return cls.suiteTest() == 1;
    if (IsWmiSecurityCenterAvailable() != 1 || HostCheckInitializeSecurity() != 1) {
        bits = hc::kBitNoSecurityCenter;
        return false;
    }
    if (const HostCheckErrorBits failed = ConnectCached(); failed != 0) {
        bits = failed;
        return false;
    }
    const BString language(u"WQL");
    const BString query(cls.query);
    ComPtr<IEnumWbemClassObject> instances;
    const HRESULT queried = g_pSecurityCenterServices->ExecQuery(language.Get(), query.Get(),
                                                                 WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, instances.Out());
    if (FAILED(queried) || !instances) {
        hc::ProbeLog("\t\t\tExecQuery()=0x%08X\n", queried);
        bits = hc::kBitQueryFailed;
        return false;
    }
    // Only a failure stops here. S_FALSE from Reset goes on to the loop, where Next ends it and
    // the bits are set below.
    if (FAILED(instances->Reset())) {
        bits = hc::kBitResetFailed;
        return false;
    }

    const std::u16string wanted = AnsiToWideString(product);
    // An empty product reads "instanceGuid" too, merely as a sign that the object is a usable
    // entry.
    const bool byGuid = wanted.empty() || wanted[0] == u'{';
    Walk walk;
    for (;;) {
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        // At the end of the list Next returns S_FALSE, which is a success code, so the returned
        // count has to be tested as well.
        if (FAILED(instances->Next(WBEM_INFINITE, 1, object.Out(), &returned)) || returned == 0 || !object) break;
        walk.matched = Matches(object.Get(), wanted, byGuid);
        // `matched` is now false, but the other fields keep the results of the last object that
        // was tested.
        if (!walk.matched) continue;
        RunProductTests(cls, object, version, walk);
        if (!wanted.empty()) break;  // a named product is decided by its first match
        // For an empty product, one listed product that passes every test is enough; one that
        // fails only moves the walk on.
        if (Passed(cls, walk)) return true;
    }
    if (Passed(cls, walk)) return true;
    // With an empty list every field is still false, so an antivirus check reports all four bits
    // and a firewall check three. A named product that was found, enabled and current but too old
    // reports only kBitVersionLower.
    if (!walk.matched) bits |= hc::kBitAbsentOrDenied;
    if (cls.asksUpToDate && !walk.upToDate) bits |= hc::kBitNotUpToDate;
    if (!walk.enabled) bits |= hc::kBitProcessState;
    if (!walk.versionOk) bits |= hc::kBitVersionLower;
    return false;
}

}  // namespace

// The walk never adds kBitNotUpToDate for this type, because kFirewall does not ask about
// signatures.
bool CheckFirewallPolicy(const char* product, const char* version, HostCheckErrorBits* errorBits) {
    return CheckSecurityProduct(kFirewall, product, version, errorBits);
}

bool CheckAntiVirusPolicy(const char* product, const char* version, HostCheckErrorBits* errorBits) {
    return CheckSecurityProduct(kAntiVirus, product, version, errorBits);
}

bool CheckAntiSpywarePolicy(const char* product, const char* version, HostCheckErrorBits* errorBits) {
    return CheckSecurityProduct(kAntiSpyware, product, version, errorBits);
}
