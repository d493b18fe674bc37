/*
 * Keeps each tunnel's state as a setting and copies it into a caller's record on request.
 * SettingFor makes the key for storing, removing and looking up, so the three agree on it.
 */
#include "platform/suite/utilsdll/tunnel_status.h"

#include <cstring>
#include <string>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/suite/utilsdll/settings_store.h"
#include "platform/win32/unicode.h"

namespace {

// The setting of a tunnel's state: its UTF-8 name in hex, so that any name makes a valid setting name.
std::string SettingFor(const std::u16string& tunnel) {
    std::string name = standin::Utf16ToUtf8(tunnel);
    std::string key = "tunnel_state.";
    // "ab" becomes "tunnel_state.6162". The unsigned type keeps the index within 0 to 15 for bytes
    // above 0x7F.
    for (unsigned char c : name) {
        key += "0123456789ABCDEF"[c >> 4];
        key += "0123456789ABCDEF"[c & 0xF];
    }
    return key;
}

}  // namespace

namespace standin::utilsdll {

bool SetTunnelState(const std::u16string& tunnel, int32_t state) {
    return WriteSetting(SettingFor(tunnel), std::to_string(state));
}

bool RemoveTunnel(const std::u16string& tunnel) { return EraseSetting(SettingFor(tunnel)); }

}  // namespace standin::utilsdll

extern "C" int vpn_get_tunnel_status(void* record) {
    if (record == nullptr) return -1;
    auto* bytes = static_cast<uint8_t*>(record);
    std::u16string tunnel;
    // A name that fills all the units needs no terminator.
    for (size_t i = 0; i < kTunnelStatusNameUnits; ++i) {
        // Joined from single bytes, low byte first, so the record needs no alignment.
        char16_t unit = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (unit == 0) break;
        tunnel.push_back(unit);
    }
    int32_t state = 0;
    if (std::optional<std::string> stored = standin::utilsdll::ReadSetting(SettingFor(tunnel))) {
        // Text that does not start with a number gives 0, the same as a tunnel that is not set.
        state = static_cast<int32_t>(std::strtol(stored->c_str(), nullptr, 10));
    }
    auto value = static_cast<uint32_t>(state);
    // The low byte goes first: state 2 is written as 02 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[kTunnelStatusStateOffset + i] = static_cast<uint8_t>(value >> (8 * i));
    return 0;
}
