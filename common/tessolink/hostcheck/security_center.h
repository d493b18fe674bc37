// The probes through which the host check asks Windows about security products and versions: COM
// security for WMI, whether "root\SecurityCenter2" can be reached, the Security Center provider health,
// the decoding of one Security Center product instance, and a few probes of processes, devices and files.
//
// COM security and the reachability of Security Center are decided once per process: the first answer
// holds for the life of the process (a failure too; a tray that starts before WMI is up keeps it). The
// states are atomic, so a caller that asks while another thread's first attempt runs gets 0 at once
// rather than a torn value. A probe that takes an instance takes over the caller's reference and releases
// it on every road. Every probe needs COM initialised on its thread; log lines go to the log bridge at
// level 3.
#pragma once

#include "platform/com/wbem.h"
#include "platform/com/wscapi.h"

// 1 when COM security is (or was already) set up for this process. The first call initialises COM on its
// thread and never balances it.
int HostCheckInitializeSecurity();
// 1 when "root\SecurityCenter2" was reachable the first time this was asked (Windows XP SP2 and later).
int IsWmiSecurityCenterAvailable();
// WscGetSecurityProviderHealth of "Wscapi.dll", loaded on first use and kept; null when the module or the
// export is missing (a later call tries again).
WscGetSecurityProviderHealthProc GetWscHealthProc();

// Whether a Security Center product instance ("AntiVirusProduct", "FirewallProduct" or
// "AntiSpywareProduct") is on, resp. up to date. With `useWsc` the health of the provider category must
// be good and "productState" decides (bit 0x1000 on, bit 0x10 out of date); without it the product's own
// boolean property does.
int IsSecurityProductEnabled(IWbemClassObject* instance, int useWsc);
int IsSecurityProductUpToDate(IWbemClassObject* instance, int useWsc);
// 1 when no minimum is given, or the product's version (of its signed executable file with
// `byExecutable`, else its "versionNumber") is at least `minVersion`.
int CheckProductVersion(IWbemClassObject* instance, const char* minVersion, int byExecutable);

// 1 when no minimum is given, or the file's version is at least `minVersion`.
int IsFileVersionAtLeast(const char* path, const char* minVersion);

// The executable path of the first process named `imageName` (case ignored) through "root\cimv2": 0 after
// a completed search, with `path` (260 bytes) empty (none), "*" (path unreadable) or the path; -1 for a
// null argument, -10 without COM security, -20 when no locator, -30 when no connection, -40 when the
// query fails.
int GetProcessPathByNameWmi(const char* imageName, char* path);
// The same search through the administrative locator, in process or as a local server, as the Process
// policy of a 32-bit process on 64-bit Windows asks it.
int GetProcessPathByNameWmiAdministrative(const char* imageName, char* path);
// 1 when the device "\\.\<name>" opens for reading.
int DeviceExists(const char* name);
// 1 when the first Security Center antivirus product of the company "Symantec Corporation" reports
// itself enabled.
int IsSymantecAntivirusEnabled();

namespace tessolink::hostcheck {
// Test support: forgets the once-per-process answers and the Security Center entry point.
void ResetSecurityProbesForTests();
}  // namespace tessolink::hostcheck
