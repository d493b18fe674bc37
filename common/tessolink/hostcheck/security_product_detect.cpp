/*
 * Decides whether one row of the product tables describes a product that is present and working on
 * this machine. DetectSecurityProduct runs the stages in order: installed, up to date for
 * antivirus, running, and the version if a range is given; the first 0 ends it. The installed and
 * running stages ask Security Center when the row is listed there, and otherwise use the registry,
 * processes or a device. No result is carried from one stage to the next, so each Security Center
 * stage runs its own query.
 */
#include <functional>
#include <string>

#include "common/tessolink/config/option_op_support.h"
#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/security_center_query.h"
#include "common/tessolink/hostcheck/security_products.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/version_text.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/registry.h"

namespace {

using tessolink::ComPtr;
using tessolink::config::options::ScopedKey;
namespace hc = tessolink::hostcheck;

// Query values, enumerate subkeys and notify, in the process's own registry view.
constexpr REGSAM kKeyAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
// Ends in a backslash because the row's uninstall key is appended directly.
constexpr char16_t kUninstallRoot[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

const char16_t* QueryFor(int kind) {
    return kind == hc::kKindFirewall ? u"Select * from FirewallProduct" : u"Select * from AntiVirusProduct";
}

bool IsVendor(const SecurityProductRecord* rec, const char* code) {
    return _strnicmp(rec->vendor, code, 3) == 0;
}

// A row needs both the flag and a GUID to be looked up; with either missing, the registry and
// process rules apply even where Security Center is reachable.
bool InSecurityCenter(const SecurityProductRecord* rec) {
    return IsWmiSecurityCenterAvailable() == 1 && rec->securityCenterGuid[0] != '\0' && rec->inSecurityCenter != 0;
}

// The instance Security Center lists for the row: its "instanceGuid" equals the row's GUID exactly.
bool IsRowInstance(IWbemClassObject* instance, const std::u16string& guid) {
    tessolink::Variant value;
    return hc::ReadText(instance, u"instanceGuid", value) && guid == value.Text();
}

// 1 when the row's instance, the first whose GUID matches, passes `holds`; no such instance, COM security
// that cannot be set up, or a failed query give 0.
int RowInstanceHolds(const SecurityProductRecord* rec, int kind, const std::function<bool(IWbemClassObject*)>& holds) {
    if (HostCheckInitializeSecurity() != 1) {
        return 0;
    }
    const std::u16string guid = AnsiToWideString(rec->securityCenterGuid);
    bool passes = false;
    // The query's own result is not needed: `passes` stays false unless a matching instance was
    // reached and accepted.
    hc::QuerySecurityCenter(QueryFor(kind), [&](const ComPtr<IWbemClassObject>& instance) {
        if (!IsRowInstance(instance.Get(), guid)) {
            return false;
        }
        // The walk stops at this instance whatever `holds` answers, so a later one with the same
        // GUID cannot turn a 0 into a 1.
        passes = holds(instance.Get());
        return true;
    });
    return passes ? 1 : 0;
}

bool OpenMachineKey(const std::u16string& path, ScopedKey& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, kKeyAccess, key.Out()) == ERROR_SUCCESS;
}

// The value as a 4-byte number, whatever its stored type.
bool ReadNumber(const SecurityProductRecord* rec, const char16_t* name, DWORD& number) {
    ScopedKey key;
    if (!OpenMachineKey(AnsiToWideString(rec->registryKey), key)) {
        return false;
    }
    // On input this is the room in bytes. A longer value, such as an 8-byte one, fails with
    // ERROR_MORE_DATA and reads as false.
    DWORD size = sizeof number;
    return RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) ==
           ERROR_SUCCESS;
}

bool ProcessRuns(const SecurityProductRecord* rec) {
    DWORD ids[hc::kProcessRoom] = {};
    int count = hc::kProcessRoom;
    return FindProcessesByName(rec->processName, ids, &count) == 1;
}

bool NamedProcessRuns(const SecurityProductRecord* rec) {
    return rec->processName[0] != '\0' && ProcessRuns(rec);
}

// Each stage answers 1 or 0; COM security that cannot be set up fails a Security Center stage.
int Installed(const SecurityProductRecord* rec, int kind) {
    // For a listed row this answer is final: if Security Center has no such instance the result is
    // 0, even when the uninstall key exists.
    if (InSecurityCenter(rec)) {
        return RowInstanceHolds(rec, kind, [](IWbemClassObject*) { return true; });
    }
    {
        // Only the key's existence matters; the inner scope closes the handle before the next key
        // is opened.
        ScopedKey uninstall;
        if (!OpenMachineKey(kUninstallRoot + AnsiToWideString(rec->uninstallKey), uninstall)) {
            return 0;
        }
    }
    if (!IsVendor(rec, "KVC")) {
        return 1;
    }
    // Starts at zero because a stored value shorter than four bytes overwrites only the first
    // bytes. A missing value or a stored 0 means not installed.
    DWORD installed = 0;
    return ReadNumber(rec, u"installed", installed) && installed != 0 ? 1 : 0;
}

// Only the row's own instance counts: another product's signatures say nothing about this one.
int UpToDate(const SecurityProductRecord* rec, int kind) {
    // With nothing to ask, the row counts as up to date so that this stage does not reject it. The
    // row's inSecurityCenter flag is not consulted here, unlike in the other two stages.
    if (IsWmiSecurityCenterAvailable() != 1 || rec->securityCenterGuid[0] == '\0') {
        return 1;
    }
    return RowInstanceHolds(rec, kind,
                            [](IWbemClassObject* instance) { return hc::ReadTrue(instance, u"productUptoDate"); });
}

int Running(const SecurityProductRecord* rec, int kind) {
    if (InSecurityCenter(rec)) {
        return RowInstanceHolds(rec, kind, [](IWbemClassObject* instance) {
            instance->AddRef();  // the probe takes a reference of its own
            return IsSecurityProductEnabled(instance, 1) == 1;
        });
    }
    // From here on Security Center is not used for the row itself, and the order of the vendor
    // rules matters: the first that fits returns.
    if ((kind == hc::kKindAntivirus && IsVendor(rec, "KVC")) || IsVendor(rec, "MCF")) {
        return ProcessRuns(rec) ? 1 : 0;
    }
    if (kind == hc::kKindFirewall && IsVendor(rec, "NTN")) {
        return ProcessRuns(rec) ? 1 : 0;
    }
    // The process alone is not enough: "fw_mode" must be readable and differ from 1. A mode of 0
    // or 2 passes, while 1 or a missing value gives 0.
    if (kind == hc::kKindFirewall && IsVendor(rec, "KVC")) {
        DWORD mode = 0;
        return ProcessRuns(rec) && ReadNumber(rec, u"fw_mode", mode) && mode != 1 ? 1 : 0;
    }
    if (kind == hc::kKindAntivirus && IsVendor(rec, "NTN")) {
        // The Security Center probe is asked only when IsWindowsXpSp2 answers 1. A device that
        // exists gives 1 by itself, and the row's process name plays no part.
        int running = IsWindowsXpSp2() == 1 ? IsSymantecAntivirusEnabled() : 0;
        if (DeviceExists(rec->deviceName) == 1) {
            running = 1;
        }
        return running;
    }
    // Rows without a special rule need a process name; an empty one answers 0 without a search.
    return NamedProcessRuns(rec) ? 1 : 0;
}

// Looks for the process by name even when Security Center answered the earlier stages, so once a
// range is given a row whose process is not found fails. One process in range is enough; with two
// copies running, an old one does not spoil the result of the other.
int VersionInRange(const SecurityProductRecord* rec, const char* versionRange) {
    DWORD ids[hc::kProcessRoom] = {};
    int count = hc::kProcessRoom;
    if (FindProcessesByName(rec->processName, ids, &count) != 1) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        char path[hc::kPathBytes] = {};
        char version[128] = {};
        // Each call feeds the next, so the order is fixed. A process whose path or version cannot
        // be read is skipped, not counted as a failure of the whole check.
        if (GetProcessImagePath(ids[i], path) == 1 && GetFileVersionString(path, version) == 1 &&
            IsVersionInRange(version, versionRange) == 1) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int DetectSecurityProduct(const SecurityProductRecord* rec, int kind, const char* versionRange) {
    if (rec == nullptr) {
        return 0;
    }
    if (Installed(rec, kind) != 1) {
        return 0;
    }
    // Firewall rows skip this stage, though IsProductRecordUpToDate runs it for either kind.
    if (kind == hc::kKindAntivirus && UpToDate(rec, kind) != 1) {
        return 0;
    }
    if (Running(rec, kind) != 1) {
        return 0;
    }
    if (versionRange != nullptr && *versionRange != '\0') {
        return VersionInRange(rec, versionRange);
    }
    return 1;
}

int IsProductRecordInstalled(const SecurityProductRecord* rec, int kind) {
    return rec != nullptr ? Installed(rec, kind) : 0;
}

int IsProductRecordUpToDate(const SecurityProductRecord* rec, int kind) {
    return rec != nullptr ? UpToDate(rec, kind) : 0;
}

int IsProductRecordRunning(const SecurityProductRecord* rec, int kind) {
    return rec != nullptr ? Running(rec, kind) : 0;
}
