// Identifiers of the suite: the client's stable GUID and fresh unique ids.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// The client's GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case, 38 characters). It is made
// once per root, on first use, and the same in every process afterwards; it is the GUID that the client's
// registration writes into "kvg_sn". Returns its length, or -1 (nothing written) for a null buffer, a
// capacity below 39 characters or when it cannot be stored.
int cfg_get_kesvaclient_guid(WCHAR* buffer, DWORD capacity);

// A new identifier on every call: 30 upper-case hex digits from 120 random bits, terminated. Returns its
// length, or -1 (nothing written) for a null buffer, a capacity below 31 characters or no random source.
int GenerateUIDW(WCHAR* buffer, DWORD capacity);
}

inline constexpr DWORD kClientGuidLength = 38;
inline constexpr DWORD kUniqueIdLength = 30;
