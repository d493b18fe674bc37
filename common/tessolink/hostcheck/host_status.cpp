#include "common/tessolink/hostcheck/host_status.h"

#include <cstdlib>
#include <string>

#include "common/tessolink/hostcheck/host_check_run.h"
#include "common/tessolink/hostcheck/host_check_xml.h"
#include "common/tessolink/hostcheck/host_status_text.h"
#include "common/tessolink/hostcheck/security_center_cache.h"
#include "common/tessolink/hostcheck/security_products.h"
#include "platform/crt/printf.h"

namespace {

// Whether an outside vendor's product of the table (row 0, the suite's own, is left out) is found; the
// walk stops at the first one found or at the end marker.
bool OutsideProductFound(const SecurityProductRecord* table, int kind) {
    for (const SecurityProductRecord* row = table + 1; row->vendor[0] != '\0'; ++row) {
        if (DetectSecurityProduct(row, kind, nullptr) == 1) return true;
    }
    return false;
}

// Empties the Security Center cache when made and again when left, so a run neither inherits a
// connection of another thread's COM nor leaves one behind.
class FreshSecurityCenter {
public:
    FreshSecurityCenter() { tessolink::hostcheck::ReleaseSecurityCenterCache(); }
    ~FreshSecurityCenter() { tessolink::hostcheck::ReleaseSecurityCenterCache(); }
    FreshSecurityCenter(const FreshSecurityCenter&) = delete;
    FreshSecurityCenter& operator=(const FreshSecurityCenter&) = delete;
};

}  // namespace

namespace tessolink::hostcheck {

void WriteHostStatus(char* out, bool firewall, bool antivirus, bool suiteFirewall, bool suiteAntivirus) {
    std::string text;
    text += firewall ? '1' : '0';
    text += antivirus ? '1' : '0';
    text += suiteFirewall ? '1' : '0';
    text += suiteAntivirus ? '1' : '0';
    text += ',';
    text += OsVersionText();
    if (char* addresses = GetMacAddressList()) {
        text += ',';
        text += addresses;
        std::free(addresses);
    }
    _snprintf_s(out, kHostStatusBufferBytes, _TRUNCATE, "%s", text.c_str());
}

}  // namespace tessolink::hostcheck

void BuildHostStatus(char* out) {
    if (out == nullptr) return;
    // The product detection asks WMI on this thread, which may be a connect thread without COM.
    const tessolink::hostcheck::HostCheckRun run;
    const bool suiteAntivirus = IsSuiteAntivirusActive() == 1;
    const bool suiteFirewall = IsSuiteFirewallActive() == 1;
    const bool antivirus = OutsideProductFound(AntivirusProductTable, tessolink::hostcheck::kKindAntivirus);
    const bool firewall = OutsideProductFound(FirewallProductTable, tessolink::hostcheck::kKindFirewall);
    tessolink::hostcheck::WriteHostStatus(out, firewall, antivirus, suiteFirewall, suiteAntivirus);
}

int RunHostCheckPolicies(CHostCheckXml* doc, CHostCheckResult* result, char* out) {
    if (out == nullptr) return 0;
    const tessolink::hostcheck::HostCheckRun run;
    const FreshSecurityCenter fresh;
    const bool suiteAntivirus = IsSuiteAntivirusActive() == 1;
    const bool suiteFirewall = IsSuiteFirewallActive() == 1;
    bool ran = false;
    if (doc != nullptr) {
        const std::lock_guard<std::recursive_mutex> hold(doc->m_lock);
        ran = doc->m_bParsed && doc->DoCheckAllPolicies(result) == 1;
    }
    // The antispyware outcome is not part of the string.
    const bool firewall = ran && result->m_bFirewall;
    const bool antivirus = ran && result->m_bAntiVirus;
    tessolink::hostcheck::WriteHostStatus(out, firewall, antivirus, suiteFirewall, suiteAntivirus);
    return 1;
}
