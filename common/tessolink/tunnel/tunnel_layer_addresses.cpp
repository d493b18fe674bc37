/*
 * Finds the tunnel's IPv4 address from several sources. GetTunnelAdapterIpAddress asks either the
 * virtual adapter's driver or RAS, as IsSslvpnVnicInsteadOfRas decides, and gives an empty text
 * when that source has no answer. GetTunnelIpAddress then falls back to the adapter list, passing
 * the current time so that leases can be judged. Nothing is cached, so each call asks again.
 */
#include <cstring>

#include "common/tessolink/tunnel/tunnel_handles.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "common/tessolink/tunnel/tunnel_layer_text.h"
#include "common/tessolink/tunnel/virtual_adapter.h"
#include "platform/crt/printf.h"
#include "platform/suite/utilsdll/settings.h"
#include "platform/win32/device_io.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/ras.h"
#include "platform/win32/system_time.h"

namespace {

using tessolink::tunnel::KernelHandle;

constexpr DWORD kKvsvnicQueryCode = 0x12C804;
constexpr DWORD kKvsvnicReplyBytes = 1024;
constexpr uint32_t kKvsvnicReplyMarker = 8192;
constexpr size_t kKvsvnicAddressOffset = 528;
constexpr int kRasConnectionsRoom = 10;
constexpr const char16_t* kTunnelEntryName = u"kesvassl";

// Seconds since 1970, the unit of the adapter list's lease times.
int64_t UnixTimeNow() {
    // FILETIME counts 100-nanosecond units from 1601; this constant is 1970 on that scale. A
    // FILETIME of 116444736010000000 is 10000000 units later and gives 1.
    constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
    constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    const int64_t units = static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return (units - kUnixEpochAsFileTime) / kFileTimeUnitsPerSecond;
}

std::u16string RasTunnelAddress(const char16_t* entryName) {
    DWORD entrySize = 0;
    if (RasGetEntryPropertiesW(nullptr, entryName, nullptr, &entrySize, nullptr, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    RASCONNW connections[kRasConnectionsRoom] = {};
    // RAS reads the structure size from the first element to learn which layout the caller uses;
    // the other elements need none.
    connections[0].dwSize = sizeof(RASCONNW);
    DWORD size = sizeof connections;
    DWORD count = 0;
    // `size` is in bytes. With more than ten connections the buffer is too small, the call fails
    // and the address is empty.
    if (RasEnumConnectionsW(connections, &size, &count) != ERROR_SUCCESS) {
        return {};
    }
    HRASCONN chosen = nullptr;
    for (DWORD i = 0; i < count && i < kRasConnectionsRoom; ++i) {
        if (tessolink::tunnel::SameNameNoCase(connections[i].szEntryName, kTunnelEntryName)) {
            chosen = connections[i].hrasconn;  // the last one wins
        }
    }
    if (chosen == nullptr) {
        return {};
    }
    RASPPPIPW projection{};
    projection.dwSize = sizeof projection;
    DWORD projectionSize = sizeof projection;
    if (RasGetProjectionInfoW(chosen, RASP_PppIp, &projection, &projectionSize) != ERROR_SUCCESS) {
        return {};
    }
    return projection.szIpAddress;
}

}  // namespace

DWORD QueryKvsvnicIpAddress() {
    // Share mode 0 asks for exclusive use, so the open fails while another handle to the device is
    // in use; that reads as no address.
    KernelHandle device(CreateFileW(u"\\\\.\\kvsvnic", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (device.Get() == INVALID_HANDLE_VALUE) {
        return 0;
    }
    uint8_t reply[kKvsvnicReplyBytes] = {};
    DWORD returned = 0;
    // Only a full 1024-byte reply is accepted, so the marker and the address are both known to
    // have been filled in.
    if (!DeviceIoControl(device.Get(), kKvsvnicQueryCode, nullptr, 0, reply, sizeof reply, &returned,
                         nullptr) ||
        returned != kKvsvnicReplyBytes) {
        return 0;
    }
    uint32_t marker = 0;
    std::memcpy(&marker, reply, sizeof marker);
    if (marker != kKvsvnicReplyMarker) {
        return 0;
    }
    uint32_t address = 0;
    // Copied rather than cast, as the byte buffer has no alignment guarantee for a 32-bit read.
    std::memcpy(&address, reply + kKvsvnicAddressOffset, sizeof address);
    return address;
}

std::u16string GetTunnelAdapterIpAddress(const char16_t* entryName) {
    // On the driver road `entryName` is not used and may be null.
    if (IsSslvpnVnicInsteadOfRas()) {
        const DWORD address = QueryKvsvnicIpAddress();
        if (address == 0) {
            return {};
        }
        char16_t text[16] = {};
        // The first octet is the lowest byte: 0x0100A8C0 prints as 192.168.0.1. The longest
        // address takes 15 characters, which leaves room for the NUL.
        _snwprintf(text, 16, u"%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu, (address >> 16) & 0xFFu,
                   (address >> 24) & 0xFFu);
        return text;
    }
    if (entryName == nullptr) {
        return {};
    }
    return RasTunnelAddress(entryName);
}

int GetTunnelIpAddress(std::u16string& address) {
    std::u16string found = GetTunnelAdapterIpAddress(kTunnelEntryName);
    if (found.empty()) {
        found = tessolink::tunnel::LeasedVirtualAdapterAddress(UnixTimeNow());
    }
    if (found.empty()) {
        // The caller's `address` is left as it was on failure.
        return -1;
    }
    address = std::move(found);
    return 0;
}
