// Remote Access Service queries as on a machine without dial-up entries or connections: no phone-book
// entry exists (ERROR_CANNOT_FIND_PHONEBOOK_ENTRY), the list of active connections is empty, and a
// connection handle names nothing (ERROR_INVALID_HANDLE). Only the members the library reads are laid out.
#pragma once

#include "platform/win32/types.h"

#define ERROR_CANNOT_FIND_PHONEBOOK_ENTRY 623L
#define RAS_MaxEntryName 256
#define RAS_MaxIpAddress 15
#ifndef ERROR_INVALID_SIZE
#define ERROR_INVALID_SIZE 632L
#endif

using HRASCONN = HANDLE;

// One active connection; 1388 bytes (4-byte packing, as the RAS records are laid out), as the 13880-byte
// buffer for ten of them expects.
#pragma pack(push, 4)
struct RASCONNW {
    DWORD dwSize;
    HRASCONN hrasconn;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
    uint8_t rest[1388 - 12 - (RAS_MaxEntryName + 1) * 2];
};
#pragma pack(pop)
static_assert(sizeof(RASCONNW) == 1388);

enum RASPROJECTION { RASP_PppIp = 0x8021 };

struct RASPPPIPW {
    DWORD dwSize;
    DWORD dwError;
    WCHAR szIpAddress[RAS_MaxIpAddress + 1];
    WCHAR szServerIpAddress[RAS_MaxIpAddress + 1];
    DWORD dwOptions;
    DWORD dwServerOptions;
};

extern "C" {
DWORD RasGetEntryPropertiesW(LPCWSTR phonebook, LPCWSTR entry, LPVOID entryInfo, LPDWORD entryInfoSize,
                             LPBYTE deviceInfo, LPDWORD deviceInfoSize);
DWORD RasEnumConnectionsW(RASCONNW* connections, LPDWORD size, LPDWORD count);
DWORD RasGetProjectionInfoW(HRASCONN connection, RASPROJECTION projection, LPVOID info, LPDWORD size);
}
