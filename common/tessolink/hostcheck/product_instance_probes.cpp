/*
 * Answers whether a security product found through WMI is enabled, up to date or new enough.
 * AskProduct first maps the instance's class to a row of kKinds, then reads either the Security
 * Center's health and state word (useWsc not 0) or a property named in the row. The version checks
 * take a version or a file path and compare what they find with the minimum. An unknown class or
 * an unreadable version gives 0, whereas an empty minimum gives 1.
 */
#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_query.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/version_text.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"

namespace {

using tessolink::ComPtr;
using tessolink::Variant;

// Bits of productState. 0x61100 has 0x1000 set and 0x10 clear, so it reads as on and up to date;
// 0x61110 is on but out of date.
constexpr uint32_t kStateOn = 0x1000;
constexpr uint32_t kStateOutOfDate = 0x10;

struct ProductKind {
    const char16_t* className;
    DWORD provider;
    const char16_t* enabledProperty;
    const char16_t* upToDateProperty;  // null: the kind has none
};

const ProductKind kKinds[] = {
    {u"AntiVirusProduct", WSC_SECURITY_PROVIDER_ANTIVIRUS, u"onAccessScanningEnabled", u"productUptoDate"},
    {u"FirewallProduct", WSC_SECURITY_PROVIDER_FIREWALL, u"enabled", nullptr},
    {u"AntiSpywareProduct", WSC_SECURITY_PROVIDER_ANTISPYWARE, u"productEnabled", u"productUptoDate"},
};

// The kind of the instance's class, compared exactly; null for any other class or an unreadable one.
const ProductKind* KindOf(IWbemClassObject* instance) {
    Variant className;
    if (!tessolink::hostcheck::ReadText(instance, u"__CLASS", className)) {
        return nullptr;
    }
    for (const ProductKind& kind : kKinds) {
        if (wcscmp(className.Text(), kind.className) == 0) {
            // The result points into the constant table, so it stays valid and needs no release.
            return &kind;
        }
    }
    return nullptr;
}

// The low 32 bits of "productState" when the category's health is good.
bool HealthyState(IWbemClassObject* instance, const ProductKind& kind, uint32_t& state) {
    const WscGetSecurityProviderHealthProc health = GetWscHealthProc();
    if (health == nullptr) {
        return false;
    }
    // Starts as poor so that a success code without a value written does not pass as good.
    WSC_SECURITY_PROVIDER_HEALTH value = WSC_SECURITY_PROVIDER_HEALTH_POOR;
    // The health is that of the whole category, not of this instance; if it is not good, both
    // questions get 0 whatever the state word says.
    if (FAILED(health(kind.provider, &value)) || value != WSC_SECURITY_PROVIDER_HEALTH_GOOD) {
        return false;
    }
    Variant word;
    if (FAILED(instance->Get(u"productState", 0, word.Out(), nullptr, nullptr))) {
        return false;
    }
    switch (word.Get().vt) {
        // WMI hands a 32-bit unsigned property over as VT_I4; the cast keeps its bits.
        case VT_I4:
            state = static_cast<uint32_t>(word.Get().lVal);
            return true;
        case VT_UI4:
            state = word.Get().ulVal;
            return true;
        default:
            return false;  // not a state word
    }
}

enum class Question { kEnabled, kUpToDate };

int AskProduct(IWbemClassObject* adopted, int useWsc, Question question) {
    // Wrapped before the first return, so every exit deals with the caller's reference in the same
    // way.
    const ComPtr<IWbemClassObject> instance(adopted);
    if (!instance) {
        return 0;
    }
    const ProductKind* kind = KindOf(instance.Get());
    if (kind == nullptr) {
        return 0;
    }
    if (useWsc != 0) {
        uint32_t state = 0;
        if (!HealthyState(instance.Get(), *kind, state)) {
            return 0;
        }
        return question == Question::kEnabled ? ((state & kStateOn) != 0 ? 1 : 0)
                                              : ((state & kStateOutOfDate) == 0 ? 1 : 0);
    }
    return tessolink::hostcheck::ReadTrue(instance.Get(), question == Question::kEnabled ? kind->enabledProperty : kind->upToDateProperty)
               ? 1
               : 0;
}

}  // namespace

int IsSecurityProductEnabled(IWbemClassObject* instance, int useWsc) {
    return AskProduct(instance, useWsc, Question::kEnabled);
}

int IsSecurityProductUpToDate(IWbemClassObject* instance, int useWsc) {
    return AskProduct(instance, useWsc, Question::kUpToDate);
}

int CheckProductVersion(IWbemClassObject* adopted, const char* minVersion, int byExecutable) {
    const ComPtr<IWbemClassObject> instance(adopted);
    // An empty minimum passes before the instance is looked at, so even a null instance gives 1.
    if (minVersion == nullptr || *minVersion == '\0') {
        return 1;
    }
    if (!instance) {
        return 0;
    }
    Variant value;
    // byExecutable picks the source: the product's stated version is compared directly, while the
    // program path goes to IsFileVersionAtLeast, which takes the version from the file.
    if (!tessolink::hostcheck::ReadText(instance.Get(), byExecutable != 0 ? u"pathToSignedProductExe" : u"versionNumber",
                                        value)) {
        return 0;
    }
    const std::string text = WStringToAnsiString(value.Text());
    if (byExecutable == 0) {
        return CompareVersions(text.c_str(), minVersion) >= 0 ? 1 : 0;
    }
    return IsFileVersionAtLeast(text.c_str(), minVersion);
}

int IsFileVersionAtLeast(const char* path, const char* minVersion) {
    if (minVersion == nullptr || *minVersion == '\0') {
        return 1;
    }
    char fileVersion[128] = {};
    // A file without a readable version fails any minimum that is not empty.
    if (GetFileVersionString(path, fileVersion) != 1) {
        return 0;
    }
    return CompareVersions(fileVersion, minVersion) >= 0 ? 1 : 0;
}
