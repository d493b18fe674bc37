// The checks of the "Firewall", "AntiVirus" and "AntiSpyware" policy types, and the Windows-side tests
// they start with.
//
// An empty product asks for any product of the class: Windows' own firewall or Defender real-time
// protection passes at once, then Security Center's health of the provider category decides when it can
// be asked. A product naming one of the suite's own Security Center GUIDs is decided by the suite's
// component test. Otherwise the products that Security Center lists are walked, matched by
// "instanceGuid" (a product beginning "{") or "displayName", both ignoring case, and tested: up to date
// (not for firewalls), enabled, and of at least `version`. The Security Center connection is kept
// between checks (security_center_cache.h). Each check needs COM on its thread and takes the host-check
// lock (host_check_run.h); log lines go to the log bridge at level 3.
#pragma once

#include "common/tessolink/hostcheck/host_check_policy.h"

// True when the host passes; otherwise `errorBits` holds the reasons (host_check_policy.h).
bool CheckFirewallPolicy(const char* product, const char* version, HostCheckErrorBits* errorBits);
bool CheckAntiVirusPolicy(const char* product, const char* version, HostCheckErrorBits* errorBits);
bool CheckAntiSpywarePolicy(const char* product, const char* version, HostCheckErrorBits* errorBits);

// Windows Firewall is on: on for the domain, private and public profiles, unless the firewall manager's
// current profile answers, which then decides.
bool WindowsFirewallFSettingsCheck();
// Microsoft Defender reports real-time protection on.
bool WindowsDefenderAvRtpCheck();
