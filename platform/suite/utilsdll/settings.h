// The suite's configuration switches and component state, as the utility library answers them.
//
// The answers come from the library's settings (settings_store.h), which tests set through
// test_control.h; a switch or component that was never set is off. The install folder defaults to the
// suite's folder, "C:\Program Files\Talmora\KesvaClient", in Windows form without a trailing backslash.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// The install folder into `buffer` (capacity in characters, terminator included). Returns its length, or
// -1 (nothing written) for a null buffer or one too small.
int cfg_get_install_dir(WCHAR* buffer, DWORD capacity);

BOOL cfg_is_gui_running();
BOOL cfg_is_fips_mode_enabled();
BOOL cfg_is_fw_running();
BOOL cfg_is_kmon_running();
BOOL IsSslvpnStrictServerCertValidationEnabled();
BOOL IsSslvpnVnicInsteadOfRas();

// State of a suite component by its number (1 antivirus, 3 firewall, 15 firewall's network filter).
BOOL IsComponentInstalled(int componentId);
BOOL IsComponentEnabled(int componentId);
}
