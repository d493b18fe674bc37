// Starting the suite's GUI process for a prompt, and the prompt's JSON copy in the user's registry.
#pragma once

#include <string>

#include "common/tessolink/session/sslvpn_types.h"
#include "platform/win32/types.h"

inline constexpr const char16_t* kConnectionDataKey = u"software\\Talmora\\KesvaClient\\KA_VPN";
inline constexpr const char16_t* kConnectionDataValue = u"connection_data";

namespace tessolink::tray {

// The suite's install folder (cfg_get_install_dir), empty when it cannot be read.
std::u16string GuiInstallDir();

// "\"<installDir>\KesvaClient.exe\"", with the automatic-login switches for the login prompt (id 1) of
// an automatic Azure login (type 4).
std::u16string GuiCommandLine(const std::u16string& installDir, DWORD id, kesvavpn::VPNType vpnType);

// Starts the GUI: in this session detached, with the install folder as working directory; in shadow mode
// in `session`. A failure is traced and printed, and the prompt goes on.
void StartGui(std::u16string commandLine, const std::u16string& installDir, bool shadow, DWORD session);

// Writes `json` as the REG_SZ "connection_data" under the current user's key (in shadow mode: the hive of
// the user of `session`, as that user). A failure is traced and the copy skipped.
void WriteConnectionDataCopy(const std::string& json, bool shadow, DWORD session);

}  // namespace tessolink::tray
