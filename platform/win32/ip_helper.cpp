/*
 * Copies the machine facts' adapters into the caller's array of fixed-size records.
 * GetAdaptersInfo drops loopback entries before it counts, so the size it asks for and the records
 * it writes agree. Fill zeroes a whole record before setting its fields, which is why Next is
 * linked only after Fill has run.
 */
#include "platform/win32/ip_helper.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"

namespace {

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // The zeroing supplies the terminator, as at most N - 1 bytes follow: a 20-character text in a
    // 16-byte String keeps 15 characters and a zero.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void Fill(IP_ADAPTER_INFO& info, const standin::facts::AdapterFact& fact, DWORD index) {
    std::memset(&info, 0, sizeof info);
    info.ComboIndex = index;
    info.Index = index;
    info.Type = MIB_IF_TYPE_ETHERNET;
    CopyText(info.AdapterName, fact.name);
    CopyText(info.Description, fact.description.empty() ? fact.name : fact.description);
    const std::vector<uint8_t> address = standin::facts::ParseMacAddress(fact.macAddress);
    info.AddressLength = static_cast<UINT>(address.size());
    if (!address.empty()) std::memcpy(info.Address, address.data(), address.size());
    info.DhcpEnabled = fact.dhcpEnabled ? 1u : 0u;
    CopyText(info.IpAddressList.IpAddress.String, fact.ipAddress);
    CopyText(info.IpAddressList.IpMask.String, fact.ipMask);
    info.CurrentIpAddress = &info.IpAddressList;
    info.LeaseObtained = fact.leaseObtained;
    info.LeaseExpires = fact.leaseExpires;
}

}  // namespace

extern "C" ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, ULONG* size) {
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<standin::facts::AdapterFact> adapters = standin::facts::Adapters();
    adapters.erase(std::remove_if(adapters.begin(), adapters.end(), [](const auto& a) { return a.loopback; }),
                   adapters.end());
    if (adapters.empty()) {
        return ERROR_NO_DATA;
    }
    // Two adapters need 2 * 704 = 1408 bytes; a smaller *size gets 1408 written back and no record
    // is touched. On success *size stays as the caller gave it.
    const ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
    if (adapterInfo == nullptr || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        Fill(adapterInfo[i], adapters[i], static_cast<DWORD>(i + 1));
        adapterInfo[i].Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
    }
    return ERROR_SUCCESS;
}
