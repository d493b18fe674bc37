// The built-in tables of security products and the detector that matches one row against the machine.
//
// Row 0 of each table is the suite's own product, then the outside products, then an all-zero row that
// ends a walk by marker. A row is looked up in Security Center by its GUID when the row is listed there
// and "root\SecurityCenter2" is reachable; otherwise the product's uninstall key, its process, a device or
// a registry value decide, by fixed rules per vendor code. The detector keeps no state of its own and
// releases every interface, key and handle it took before it returns.
#pragma once

#include <cstddef>
#include <cstdint>

// One table row: fixed-width 8-bit texts, NUL-padded; rows follow each other without padding.
struct SecurityProductRecord {
    char vendor[32];  // only its first three characters are compared, ignoring case
    uint8_t inSecurityCenter;
    char uninstallKey[64];        // below HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\"
    char securityCenterGuid[64];  // the Security Center "instanceGuid"; empty when none
    char registryKey[256];        // the product's own key below HKLM
    char processName[128];
    char deviceName[128];  // opened as "\\.\<name>" for the "NTN" antivirus row
};
static_assert(sizeof(SecurityProductRecord) == 673);
static_assert(offsetof(SecurityProductRecord, inSecurityCenter) == 32);
static_assert(offsetof(SecurityProductRecord, uninstallKey) == 33);
static_assert(offsetof(SecurityProductRecord, securityCenterGuid) == 97);
static_assert(offsetof(SecurityProductRecord, registryKey) == 161);
static_assert(offsetof(SecurityProductRecord, processName) == 417);
static_assert(offsetof(SecurityProductRecord, deviceName) == 545);

namespace tessolink::hostcheck {
inline constexpr int kAntivirusRows = 30;  // with the end marker
inline constexpr int kFirewallRows = 26;
inline constexpr int kKindAntivirus = 1;
inline constexpr int kKindFirewall = 2;
}  // namespace tessolink::hostcheck

extern const SecurityProductRecord AntivirusProductTable[tessolink::hostcheck::kAntivirusRows];
extern const SecurityProductRecord FirewallProductTable[tessolink::hostcheck::kFirewallRows];

// 1 when the row's product is installed, (kind 1 only) up to date, running and, when `versionRange` is
// neither null nor empty, runs a process whose file version lies in that range; else 0. Kind 2 asks
// about firewalls, any other kind about antivirus products. COM must be initialised on the thread.
int DetectSecurityProduct(const SecurityProductRecord* rec, int kind, const char* versionRange);
// The stages of DetectSecurityProduct one at a time.
int IsProductRecordInstalled(const SecurityProductRecord* rec, int kind);
int IsProductRecordUpToDate(const SecurityProductRecord* rec, int kind);
int IsProductRecordRunning(const SecurityProductRecord* rec, int kind);
