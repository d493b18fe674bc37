/*
 * Reads the machine-wide registry switch for the legacy SSL adapter. A key that cannot be opened
 * gives 0, while an open key whose value is missing or not a proper DWORD gives 1; otherwise the
 * stored number is returned as it is.
 */
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/win32/registry.h"

int IsLegacySslAdapterEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Talmora\\KesvaClient\\Sslvpn", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExA(key, "use_legacy_ssl_adapter", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
        return 1;
    }
    return static_cast<int>(value);
}
