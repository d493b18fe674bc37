/*
 * Answers version questions from what Windows reports to this process, which since Windows 8.1
 * depends on the program's manifest. The tests for a named system share Reported and IsNt and give
 * 0 when the version cannot be read; IsWindowsVersionAtLeast leaves the comparison to
 * VerifyVersionInfoW instead. Nothing is cached, so each call asks again.
 */
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/wow64.h"
#include "platform/crt/printf.h"
#include "platform/win32/os_version.h"

namespace {

struct ReportedVersion {
    bool known = false;
    OSVERSIONINFOEXA info{};
};

ReportedVersion Reported() {
    ReportedVersion version;
    // GetVersionExA refuses a structure whose size field is not set beforehand.
    version.info.dwOSVersionInfoSize = sizeof version.info;
    version.known = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version.info)) != FALSE;
    return version;
}

bool IsNt(const ReportedVersion& version) {
    return version.known && version.info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

int GetOsVersionStringA(char out[64]) {
    const ReportedVersion version = Reported();
    // Leaves out untouched on failure, unlike GetOsVersionString, which writes "0.0.0".
    if (!version.known || out == nullptr) return 0;
    // Windows 10 and later have no service packs, so the build number tells them apart:
    // "10.0.19045", against "6.1.1" for Windows 7 with service pack 1.
    const DWORD third = version.info.dwMajorVersion >= 10 ? version.info.dwBuildNumber : version.info.wServicePackMajor;
    _snprintf_s(out, 64, _TRUNCATE, "%d.%d.%d", static_cast<int>(version.info.dwMajorVersion),
                static_cast<int>(version.info.dwMinorVersion), static_cast<int>(third));
    return 1;
}

BOOL IsWindowsVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = servicePackMajor;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // The fields are weighed in order, major first: 10.0 without a service pack satisfies a
    // request for 6.1 with service pack 1.
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

int IsWindowsNt4OrOlder() {
    const ReportedVersion version = Reported();
    return IsNt(version) && version.info.dwMajorVersion < 5 ? 1 : 0;
}

int IsWindows2000() {
    const ReportedVersion version = Reported();
    return IsNt(version) && version.info.dwMajorVersion == 5 && version.info.dwMinorVersion == 0 ? 1 : 0;
}

// Exactly service pack 2: XP with service pack 3 gives 0.
int IsWindowsXpSp2() {
    const ReportedVersion version = Reported();
    return IsNt(version) && version.info.dwMajorVersion == 5 && version.info.dwMinorVersion == 1 &&
                   version.info.wServicePackMajor == 2
               ? 1
               : 0;
}

// Windows XP, Server 2003 and the 6.x family off x64 (or where the architecture cannot be asked).
int NeedsPhModuleCheck() {
    const ReportedVersion version = Reported();
    // An unreadable version gives 0, which GetPhModuleFlag turns into "11".
    if (!IsNt(version)) return 0;
    const DWORD major = version.info.dwMajorVersion;
    const DWORD minor = version.info.dwMinorVersion;
    const bool family = (major == 5 && (minor == 1 || minor == 2)) || major == 6;
    return family && !IsNativeAmd64() ? 1 : 0;
}
