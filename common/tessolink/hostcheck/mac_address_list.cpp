/*
 * Walks the system's adapter list once and builds the MAC part of the host status as one growing
 * malloc'ed text. IsReportableAdapter decides on each adapter, Append adds the address, and the
 * walk stops at ten reported addresses. The adapter block is freed on return, while the text
 * passes to the caller.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/tunnel/virtual_adapter.h"
#include "platform/crt/printf.h"
#include "platform/win32/errors.h"
#include "platform/win32/ip_helper.h"

namespace {

constexpr size_t kAddressBytes = 6;
constexpr size_t kAddressChars = 17;  // "xx:xx:xx:xx:xx:xx"

// Addresses the gateway must not see as the host's own, ended by the all-zero row, which is itself left
// out (an adapter without an address).
constexpr BYTE kExcludedAddresses[][kAddressBytes] = {
    {tessolink::tunnel::kVirtualAdapterMac[0], tessolink::tunnel::kVirtualAdapterMac[1],
     tessolink::tunnel::kVirtualAdapterMac[2], tessolink::tunnel::kVirtualAdapterMac[3],
     tessolink::tunnel::kVirtualAdapterMac[4], tessolink::tunnel::kVirtualAdapterMac[5]},
    {0, 0, 0, 0, 0, 0},
};

bool IsExcluded(const BYTE* address) {
    for (const auto& row : kExcludedAddresses) {
        if (std::memcmp(address, row, kAddressBytes) == 0) return true;
    }
    return false;
}

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// Appends "|" (except before the first) and the address; false when the text cannot grow.
bool Append(char*& text, size_t& length, const BYTE* a) {
    // length leaves out the terminating NUL. The first address asks for 0+0+17+1 = 18 bytes, the
    // second for 17+1+17+1 = 36; ten addresses come to 179 characters.
    const size_t separator = length == 0 ? 0 : 1;
    char* grown = static_cast<char*>(std::realloc(text, length + separator + kAddressChars + 1));
    // A failed realloc leaves the old block valid and text still points to it, so the addresses
    // gathered so far are kept.
    if (grown == nullptr) return false;
    text = grown;
    if (separator != 0) text[length++] = '|';
    _snprintf_s(text + length, kAddressChars + 1, _TRUNCATE, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", a[0], a[1], a[2], a[3],
                a[4], a[5]);
    length += kAddressChars;
    return true;
}

}  // namespace

int IsReportableAdapter(const IP_ADAPTER_INFO* adapter) {
    // The length is tested first because IsExcluded compares six bytes whatever the adapter
    // reports.
    if (adapter == nullptr || adapter->AddressLength != kAddressBytes) return 0;
    return IsExcluded(adapter->Address) ? 0 : 1;
}

char* GetMacAddressList() {
    ULONG size = 0;
    // Without a buffer the call only fetches the size needed. The second call fills the block, and
    // its Next pointers lead through that same block.
    GetAdaptersInfo(nullptr, &size);
    if (size == 0) return nullptr;
    const std::unique_ptr<void, FreeBlock> block(std::malloc(size));
    if (!block) return nullptr;
    auto* adapters = static_cast<IP_ADAPTER_INFO*>(block.get());
    if (GetAdaptersInfo(adapters, &size) != ERROR_SUCCESS) return nullptr;

    char* text = nullptr;
    size_t length = 0;
    int reported = 0;
    for (const IP_ADAPTER_INFO* adapter = adapters;
         adapter != nullptr && reported < tessolink::hostcheck::kHostStatusMaxAddresses; adapter = adapter->Next) {
        if (IsReportableAdapter(adapter) == 0) continue;
        if (!Append(text, length, adapter->Address)) break;  // keep what fits in memory
        ++reported;
    }
    return text;
}
