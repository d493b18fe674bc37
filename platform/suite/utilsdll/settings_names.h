// The names under which the utility library keeps its answers in its settings file.
#pragma once

#include <string>

namespace standin::utilsdll::setting {

// These texts are the keys in the stored file, so changing one orphans values saved under the old
// text. The store refuses names with '=' or a line break.
inline constexpr const char* kInstallDir = "install_dir";
inline constexpr const char* kGuiRunning = "switch.gui_running";
inline constexpr const char* kFipsMode = "switch.fips_mode";
inline constexpr const char* kFirewallRunning = "switch.firewall_running";
inline constexpr const char* kClientMonitorRunning = "switch.client_monitor_running";
inline constexpr const char* kStrictServerCert = "switch.strict_server_cert_validation";
inline constexpr const char* kVnicInsteadOfRas = "switch.vnic_instead_of_ras";
inline constexpr const char* kClientGuid = "client_guid";

// Each component has two independent settings: id 3 gives "component.3.installed" and
// "component.3.enabled".
inline std::string ComponentInstalled(int id) { return "component." + std::to_string(id) + ".installed"; }
inline std::string ComponentEnabled(int id) { return "component." + std::to_string(id) + ".enabled"; }

}  // namespace standin::utilsdll::setting
