// Where the library keeps its settings: every key and value name under the client key
// "Software\Talmora\KesvaClient", of the machine (HKLM) and of the user (HKCU), in one place. Code that
// reads or writes one of these names takes it from here.
//
// Machine profiles (HKLM ...\Tunnels\<name>) are provisioned outside the library; it only reads and
// deletes them. Each user's copy (HKCU ...\Tunnels\<name>) holds that user's credentials and is laid over
// the machine profile when a profile is read. Key and value names compare without regard to case.
#pragma once

namespace tessolink::config::layout {

// Keys. Paths are relative to HKLM or HKCU as each comment says.
inline constexpr const char16_t* kClientKey = u"Software\\Talmora\\KesvaClient";           // both hives
inline constexpr const char16_t* kSslvpnKey = u"Software\\Talmora\\KesvaClient\\Sslvpn";   // both hives
inline constexpr const char16_t* kTunnelsKey = u"Software\\Talmora\\KesvaClient\\Sslvpn\\Tunnels";  // both
inline constexpr const char16_t* kProxyKey = u"Software\\Talmora\\KesvaClient\\Sslvpn\\Proxy";      // HKLM
inline constexpr const char16_t* kVpnKey = u"Software\\Talmora\\KesvaClient\\KA_VPN";              // both
inline constexpr const char16_t* kUpdateKey = u"Software\\Talmora\\KesvaClient\\KA_UPDATE";        // HKLM
inline constexpr const char16_t* kEsnacKey = u"Software\\Talmora\\KesvaClient\\KA_ESNAC";          // HKLM
inline constexpr const char16_t* kCryptdKey = u"Software\\Talmora\\KesvaClient\\KA_KCCRYPTD";      // HKLM
inline constexpr const char16_t* kDpStoreKey = u"Software\\Talmora\\KesvaClient\\KA_DPSTORE";      // HKCU
inline constexpr const char16_t* kSuiteKey = u"Software\\Talmora";                                 // HKLM
// HKLM "SOFTWARE\kvclog\<log name>": a format with one %s.
inline constexpr const char16_t* kTraceLogKeyFormat = u"SOFTWARE\\kvclog\\%s";

// Client key, both hives: input to the key material of protected values (REG_BINARY, 1 to 64 bytes).
inline constexpr const char16_t* kDataSalt = u"datasalt";
inline constexpr const char16_t* kDataKey = u"datakey";

// HKLM Sslvpn.
inline constexpr const char16_t* kDisableSavePassword = u"InstOpt1";          // REG_DWORD, non-zero: disabled
inline constexpr const char16_t* kNoWarnInvalidCert = u"no_warn_invalid_cert";  // REG_DWORD
inline constexpr const char16_t* kOldMachinePassword = u"DATA2";              // only ever deleted
inline constexpr const char16_t* kLogLevelGui = u"log_level_gui";             // REG_DWORD
inline constexpr const char16_t* kDebugView = u"DebugView";                   // REG_DWORD
inline constexpr const char16_t* kUseLegacySslAdapter = u"use_legacy_ssl_adapter";  // REG_DWORD
inline constexpr const char16_t* kNotifyPipeTimeout = u"NotifyPipeTimeout";    // REG_DWORD, ms
// REG_DWORD, seconds: how long the library waits for a user's answer (user_answer_wait.h).
inline constexpr const char16_t* kUserAnswerTimeout = u"UserAnswerTimeout";
// REG_DWORD: the most POSTs one login may send (login_pass_limit.h).
inline constexpr const char16_t* kLoginPassLimit = u"LoginPassLimit";

// HKCU Sslvpn: the old single profile and the options.
inline constexpr const char16_t* kServerAddress = u"ServerAddress";
inline constexpr const char16_t* kServerPort = u"ServerPort";
inline constexpr const char16_t* kOldUsername = u"DATA1";
inline constexpr const char16_t* kOldPassword = u"DATA2";
inline constexpr const char16_t* kClientCertificate = u"DATA5";
inline constexpr const char16_t* kConnectionName = u"ConnectionName";
inline constexpr const char16_t* kKeepConnectionAlive = u"KeepConnectionAlive";  // written, never read
inline constexpr const char16_t* kHostCheckLogLevel = u"HCLogLevel";             // REG_DWORD

// A profile, HKLM Tunnels\<name> (machine) and HKCU Tunnels\<name> (the user's copy).
inline constexpr const char16_t* kDescription = u"Description";
inline constexpr const char16_t* kServer = u"Server";
inline constexpr const char16_t* kUsername = u"DATA1";
inline constexpr const char16_t* kPassword = u"DATA2";
inline constexpr const char16_t* kCertificate = u"DATA3";
inline constexpr const char16_t* kVpnType = u"vpn_type";                   // HKLM; "CloudVPN" in any case
inline constexpr const char16_t* kCloudVpnType = u"CloudVPN";
inline constexpr const char16_t* kAsyncMode = u"async_mode";               // HKLM, REG_DWORD
inline constexpr const char16_t* kResolveToIpv4Only = u"resolve_to_ipv4_only";  // HKLM, REG_DWORD
inline constexpr const char16_t* kServerCert = u"ServerCert";              // HKCU, "0" or "1", never read
inline constexpr const char16_t* kCredentialProvider = u"CredentialProvider";  // HKCU

// HKLM Proxy\<proxy>: the proxy's user name and password.
inline constexpr const char16_t* kProxyUsername = u"DATA1";
inline constexpr const char16_t* kProxyPassword = u"DATA2";

// KA_VPN: HKLM "suppress_vpn_notification" (REG_DWORD); HKCU "connection_data" (the pending prompt).
inline constexpr const char16_t* kSuppressVpnNotification = u"suppress_vpn_notification";
inline constexpr const char16_t* kConnectionData = u"connection_data";

// HKLM KA_UPDATE and KA_ESNAC (protected readers), KA_KCCRYPTD (REG_BINARY, 128 bytes).
inline constexpr const char16_t* kPublicIp = u"public_IP";
inline constexpr const char16_t* kTenantId = u"tenantid";
inline constexpr const char16_t* kKvgSerialNumber = u"kvg_sn";
inline constexpr const char16_t* kSecondarySerialNumber = u"secondary_sn";
inline constexpr const char16_t* kSecondaryPingServer = u"SecondaryPingServer";
inline constexpr const char16_t* kDrbgState = u"DrbgState";

// HKLM Software\Talmora: the debug output switch; HKLM kvclog\<name>: per-log trace settings.
inline constexpr const char16_t* kSuiteDebug = u"KVC.SV.debug";
inline constexpr const char16_t* kTraceLogFlag = u"flag";
inline constexpr const char16_t* kTraceLogSize = u"size";

// The per-user store's entry that once held a profile's saved password: a format with one %s.
inline constexpr const char16_t* kLegacyPasswordEntryFormat = u"[SV]:%s:[c]";

// Profile names: a subkey of Tunnels. Reading takes at most this many characters (the name list's buffer
// holds 38, so longer names end the enumeration).
inline constexpr int kMaxProfileNameLength = 31;
inline constexpr unsigned kProfileNameListBuffer = 38;

// The profile that the first run after an upgrade makes of the old single profile.
inline constexpr const char16_t* kMigratedProfileName = u"Connection1";
inline constexpr const char16_t* kDefaultPort = u"443";

}  // namespace tessolink::config::layout
