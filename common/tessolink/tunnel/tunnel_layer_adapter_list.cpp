#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/tunnel/virtual_adapter.h"
#include "platform/win32/errors.h"
#include "platform/win32/ip_helper.h"

namespace tessolink::tunnel {
namespace {

// An adapter may come or go between the size query and the fetch; a few rounds settle it.
constexpr int kListAttempts = 3;

bool UsableAddress(const IP_ADDR_STRING& entry) {
    const char* address = entry.IpAddress.String;
    const char* mask = entry.IpMask.String;
    return address[0] != '\0' && std::strcmp(address, "0.0.0.0") != 0 && std::strncmp(address, "169.254.", 8) != 0 &&
           mask[0] != '\0' && std::strcmp(mask, "0.0.0.0") != 0;
}

// A lease that ends at or before now is over, except the one whose end is its start minus one second,
// which is how the service's adapter marks a lease without end.
bool LeaseLive(const IP_ADAPTER_INFO& adapter, int64_t now) {
    return adapter.LeaseExpires > now || adapter.LeaseExpires == adapter.LeaseObtained - 1;
}

bool IsLeasedVirtualAdapter(const IP_ADAPTER_INFO& adapter, int64_t now) {
    return adapter.AddressLength == sizeof kVirtualAdapterMac &&
           std::memcmp(adapter.Address, kVirtualAdapterMac, sizeof kVirtualAdapterMac) == 0 && adapter.DhcpEnabled &&
           LeaseLive(adapter, now) && UsableAddress(adapter.IpAddressList);
}

}  // namespace

std::u16string LeasedVirtualAdapterAddress(int64_t now) {
    ULONG size = 0;
    std::unique_ptr<IP_ADAPTER_INFO[]> list;
    ULONG result = GetAdaptersInfo(nullptr, &size);
    for (int attempt = 0; attempt < kListAttempts && result == ERROR_BUFFER_OVERFLOW && size > 0; ++attempt) {
        list = std::make_unique<IP_ADAPTER_INFO[]>(size / sizeof(IP_ADAPTER_INFO) + 1);
        result = GetAdaptersInfo(list.get(), &size);
    }
    if (result != ERROR_SUCCESS || list == nullptr) {
        return {};
    }
    for (const IP_ADAPTER_INFO* adapter = list.get(); adapter != nullptr; adapter = adapter->Next) {
        if (!IsLeasedVirtualAdapter(*adapter, now)) {
            continue;
        }
        char16_t* wide = AnsiToWideAlloc(adapter->IpAddressList.IpAddress.String);
        std::u16string address = wide != nullptr ? wide : u"";
        std::free(wide);
        return address;
    }
    return {};
}

}  // namespace tessolink::tunnel
