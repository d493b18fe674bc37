#include <string>

#include "common/tessolink/hostcheck/host_check_run.h"
#include "common/tessolink/hostcheck/product_requirements.h"
#include "common/tessolink/hostcheck/security_products.h"
#include "common/tessolink/hostcheck/version_text.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/printf.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/os_version.h"

namespace {

namespace hc = tessolink::hostcheck;

bool StartsWithAll(const CStringW& item) {
    return _wcsnicmp(item.GetString(), u"ALL", 3) == 0;
}

// The item from its fourth character on: the version range after the vendor code or tag.
std::string RangeOf(const CStringW& item) {
    return WStringToAnsiString(std::u16string(item.Mid(3).View()));
}

// "%d.%d.%d": major, minor, and the build number from Windows 10 on, the service pack's major before.
bool WindowsVersion(std::string& text) {
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
        return false;
    }
    const int third = info.dwMajorVersion >= 10 ? static_cast<int>(info.dwBuildNumber) : info.wServicePackMajor;
    char buffer[64] = {};
    _snprintf_s(buffer, sizeof buffer, _TRUNCATE, "%d.%d.%d", static_cast<int>(info.dwMajorVersion),
                static_cast<int>(info.dwMinorVersion), third);
    text = buffer;
    return true;
}

// The OS list against the Windows version (the list is not empty).
bool OsListHolds(const std::vector<CStringW>& os, const std::string& windowsVersion) {
    if (StartsWithAll(os.front())) {
        return true;
    }
    for (const CStringW& item : os) {
        if (IsVersionInRange(windowsVersion.c_str(), RangeOf(item).c_str()) == 1) {
            return true;
        }
    }
    return false;
}

// The product list against a table walked from row 0 up to its end marker (the list is not empty).
bool ProductListHolds(const std::vector<CStringW>& items, const SecurityProductRecord* table, int kind) {
    if (StartsWithAll(items.front())) {
        for (const SecurityProductRecord* row = table; row->vendor[0] != '\0'; ++row) {
            if (DetectSecurityProduct(row, kind, nullptr) == 1) {
                return true;
            }
        }
        return false;
    }
    for (const CStringW& item : items) {
        const std::string code = WStringToAnsiString(std::u16string(item.Left(3).View()));
        const std::string range = RangeOf(item);
        for (const SecurityProductRecord* row = table; row->vendor[0] != '\0'; ++row) {
            if (code.size() == 3 && _strnicmp(row->vendor, code.c_str(), 3) == 0 &&
                DetectSecurityProduct(row, kind, range.c_str()) == 1) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int CheckOsVersionList(const std::vector<CStringW>& os) {
    if (os.empty()) {
        return 1;
    }
    std::string windowsVersion;
    if (!WindowsVersion(windowsVersion)) {
        return 0;
    }
    return OsListHolds(os, windowsVersion) ? 1 : 0;
}

int CheckProductRequirements(const char* text) {
    // The detection shares the Security Center with the host-status builders of other engines.
    const std::lock_guard<std::recursive_mutex> hold(tessolink::hostcheck::HostCheckLock());
    std::vector<CStringW> antivirus;
    std::vector<CStringW> firewall;
    std::vector<CStringW> os;
    if (ParseProductList(text, antivirus, firewall, os) != 0) {
        return kRequirementsUnparsable;
    }
    int mask = kRequirementsChecked;
    if (antivirus.empty() || ProductListHolds(antivirus, AntivirusProductTable, hc::kKindAntivirus)) {
        mask |= kAntivirusRequirementMet;
    }
    if (firewall.empty() || ProductListHolds(firewall, FirewallProductTable, hc::kKindFirewall)) {
        mask |= kFirewallRequirementMet;
    }
    if (os.empty()) {
        return mask | kOsRequirementMet;
    }
    std::string windowsVersion;
    if (WindowsVersion(windowsVersion) && OsListHolds(os, windowsVersion)) {
        mask |= kOsRequirementMet;
    }
    return mask;
}
