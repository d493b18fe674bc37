// The adapter list of the IP helper: GetAdaptersInfo, over the machine facts' adapters (machine_facts.h).
//
// Reproduced: one IP_ADAPTER_INFO per adapter in the facts' order, chained through Next inside the
// caller's buffer; ERROR_BUFFER_OVERFLOW with the size needed when the buffer is short (or null),
// ERROR_NO_DATA when there is no adapter, ERROR_INVALID_PARAMETER for a null size; loopback interfaces are
// not listed. Each adapter carries its hardware address (AddressLength bytes), description, DHCP state,
// lease times, its first IPv4 address and mask ("0.0.0.0" when it has none).
// Left out: further addresses, gateways, DHCP and WINS servers (empty), adapter GUID names (the adapter's
// own name stands in), interface types other than Ethernet.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MIB_IF_TYPE_ETHERNET 6
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif

struct IP_ADDRESS_STRING {
    char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};
using PIP_ADDR_STRING = IP_ADDR_STRING*;

// Lease times are time_t values: seconds since 1970, 64-bit as in the 64-bit Windows run-time.
struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    PIP_ADDR_STRING CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    int64_t LeaseObtained;
    int64_t LeaseExpires;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;
static_assert(sizeof(IP_ADDR_STRING) == 48 && sizeof(IP_ADAPTER_INFO) == 704);

extern "C" {
ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, ULONG* size);
}
