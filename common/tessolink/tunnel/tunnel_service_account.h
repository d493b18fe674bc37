// Who must serve the tunnel pipe. The pipe carries the session cookie, the user name and the proxy
// password, so the client talks only to a server running as the tunnel service's account. The account is
// a machine setting: HKLM "Software\Talmora\KesvaClient\Sslvpn", REG_SZ "TunnelServiceAccount", a SID;
// without it, the account the service is installed under, SYSTEM ("S-1-5-18").
#pragma once

#include <string>

namespace tessolink::tunnel {

inline constexpr const char* kTunnelServiceAccountKey = "Software\\Talmora\\KesvaClient\\Sslvpn";
inline constexpr const char* kTunnelServiceAccountValue = "TunnelServiceAccount";
inline constexpr const char* kDefaultTunnelServiceAccount = "S-1-5-18";

// The configured account's SID text (the default when the setting is missing or empty).
std::string TunnelServiceAccount();

// SIDs compare without case ("s-1-5-18" is "S-1-5-18").
bool SameAccount(const std::string& left, const std::string& right);

}  // namespace tessolink::tunnel
