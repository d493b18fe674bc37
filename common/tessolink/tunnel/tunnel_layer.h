// Tunnel-layer helpers the session engine calls around the tunnel service, and the ones kept beside them
// without callers. Plain functions without state; each may run on any thread.
#pragma once

#include <string>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// Replaces `text` by its cross-process protected form (`protect` non-zero: upper-case hex of the
// protected, NUL-padded UTF-8 bytes, 2 × the padded size) or by the text it protects (`protect` 0).
// A text over 255 bytes, or a failure, gives the empty text. Returns `text`.
CString& CrossProcessProtectString(CString& text, int protect);
// The same over narrow (UTF-8) text.
std::string CrossProcessProtectHex(const char* text, int protect);
// The longest text, in bytes, that the protected form carries whole.
inline constexpr size_t kCrossProcessTextMax = 255;

// 1 when a TCP connection to the host's first IPv4 address comes up within `seconds` (at least 1).
int ProbeTcpConnect(const char* host, int port, int seconds);

// The status of the adapter whose service name is `serviceName` (ignoring case), from WMI's
// Win32_NetworkAdapter: 0 and *status set when found; -2 none, -3 "ServiceName" unreadable, -10 null
// name, -11 COM start, -12 COM security, -13 locator, -14 connect, -15 proxy blanket, -16 query.
int GetAdapterStatus(const char16_t* serviceName, unsigned short* status);
// *up = 1 when the virtual adapter "kvsvnic" reports connected (2); returns GetAdapterStatus's code.
int IsKvsvnicUp(int* up);

// The "use_legacy_ssl_adapter" switch under HKLM "Software\Talmora\KesvaClient\Sslvpn": 0 when the key
// does not open, 1 when the value is missing or unreadable, else the value.
int IsLegacySslAdapterEnabled();

// Makes sure the telephony service "TapiSrv" runs, switching it to start on demand when it is disabled:
// 0, or -1..-9 for the step that failed (-2: no such service, as on a machine without it).
int EnsureTapiSrvRunning();
int IsTapiSrvReady();

// The text in the "Enc " protected form (hex of the suite's encrypt_buffer over its UTF-8 bytes, under the
// "Enc " key data); unchanged when it already has that form or when protecting fails.
std::u16string EncryptToEncString(std::u16string text, int mode);

// 1 when the host matches one pattern entry [patternBegin, patternEnd): "*" any run, a leading "." one
// host label, ASCII letters compared without case. Time O(host × pattern).
int MatchHostPattern(const char* host, const char* patternBegin, const char* patternEnd);
// 1 when the host matches an entry of a list of patterns and "a.b.c.d/prefix" networks, separated by runs
// of spaces, commas and semicolons. A null host or list gives 0, an empty host 1, an empty list 0.
int IsHostInList(const char* host, const char* list);

// The tunnel's addresses as the virtual adapter's driver, RAS or the adapter list report them. The driver
// and RAS do not answer on this platform (0 and the empty text); GetTunnelIpAddress then takes the
// virtual adapter's leased address from the adapter list, and gives -1 when there is none.
DWORD QueryKvsvnicIpAddress();
std::u16string GetTunnelAdapterIpAddress(const char16_t* entryName);
int GetTunnelIpAddress(std::u16string& address);
