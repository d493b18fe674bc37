/*
 * Asks Security Center whether the first antivirus entry of one company is enabled; a failed query
 * or no such entry gives 0.
 */
#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_query.h"
#include "platform/crt/string_functions.h"

int IsSymantecAntivirusEnabled() {
    static constexpr char16_t kCompany[] = u"Symantec Corporation";
    int enabled = 0;
    tessolink::hostcheck::QuerySecurityCenter(
        u"Select * from AntiVirusProduct",
        [&](const tessolink::ComPtr<IWbemClassObject>& instance) {
            tessolink::Variant company;
            // Compares the first 20 characters, the array's 21 less its NUL, ignoring case, so
            // longer company names with this beginning also match.
            if (!tessolink::hostcheck::ReadText(instance.Get(), u"companyName", company) ||
                _wcsnicmp(company.Text(), kCompany, sizeof kCompany / sizeof kCompany[0] - 1) != 0) {
                return false;
            }
            enabled = tessolink::hostcheck::ReadTrue(instance.Get(), u"enabled") ? 1 : 0;
            return true;
        },
        tessolink::hostcheck::ConnectLog::kAllocation);
    return enabled;
}
