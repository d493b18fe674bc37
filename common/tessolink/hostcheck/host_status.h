// The host-status string the gateway reads the state of the host from, and the plain functions that build
// it: with a policy document (RunHostCheckPolicies) or without one (BuildHostStatus).
//
// The string is four one-digit flags (firewall, antivirus, the suite's own firewall active, the suite's
// own antivirus active), a comma, the Windows version "%d.%d.%d" ("0.0.0" when it cannot be read) and,
// when the host has a reportable adapter, a comma and at most ten MAC addresses joined by "|":
//   "1011,10.0.19045,00:15:5d:01:02:03|52:54:00:aa:bb:cc"
// It is never longer than kHostStatusMaxChars; callers pass a zero-filled buffer of kHostStatusBufferBytes.
//
// Every builder runs under the process-wide host-check lock and with COM initialised on the calling thread
// for its duration. Returned texts are malloc'ed; the caller frees them with free or FreeHostCheckString.
#pragma once

#include <cstddef>

class CHostCheckXml;
class CHostCheckResult;
struct IP_ADAPTER_INFO;

namespace tessolink::hostcheck {
inline constexpr size_t kHostStatusMaxChars = 220;
inline constexpr size_t kHostStatusBufferBytes = 257;
inline constexpr int kHostStatusMaxAddresses = 10;
}  // namespace tessolink::hostcheck

// The logon check without a policy document: the first two flags say whether an outside vendor's firewall,
// respectively antivirus, of the built-in product tables runs on the host.
void BuildHostStatus(char* out);
// Runs the document's policies into `result` and writes the string with the document's firewall and
// antivirus outcome as the first two flags ("00" when the document is not parsed). Returns 1; 0 only when
// `out` is null (nothing is run then). The document's lock is taken inside the host-check lock, so a
// caller must not hold the document's lock around this call.
int RunHostCheckPolicies(CHostCheckXml* doc, CHostCheckResult* result, char* out);

// "11", or "00" on Windows XP, Server 2003 and 6.x off x64 when "KesvaPH.dll" is not loaded in this
// process; the periodic check sends it as "check_virtual_desktop".
char* GetPhModuleFlag();
void GetPhModuleFlagInto(char out[3]);
// free(text); null is accepted.
void FreeHostCheckString(char* text);

// 1 when the suite's own antivirus (component 1, client monitor running), respectively firewall
// (components 3 and 15, firewall running), is installed, enabled and running.
int IsSuiteAntivirusActive();
int IsSuiteFirewallActive();

// The reportable MAC addresses of the adapter list, in its order, at most ten, joined by "|"; null when
// there is none or the list cannot be read.
char* GetMacAddressList();
// 1 when the adapter's address goes into the list: six bytes long and not an excluded address (the
// tunnel service's virtual adapter, all zeros); 0 otherwise or for null.
int IsReportableAdapter(const IP_ADAPTER_INFO* adapter);

// The version text into `out` (at least 36 bytes); returns 1, or 0 with "0.0.0" when the version cannot
// be read.
int GetOsVersionString(char* out);

// The string of BuildHostStatus as a copy, with the cached Security Center interfaces emptied around it;
// null when it is empty.
char* GetHostStatus();
// Policy text (XML or its base64 form) in, the string of RunHostCheckPolicies out as a copy; null for a
// null or empty text.
char* CheckHostXmlString(const char* text);
