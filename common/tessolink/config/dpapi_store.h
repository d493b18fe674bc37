// The per-user store: small secrets of the interactive user as values of
// "software\Talmora\KesvaClient\KA_DPSTORE" in that user's hive, readable only by that user on this machine.
//
// Every call impersonates the interactive user first (the console session's user, else the user of the
// one system shell process), so that both the hive (RegOpenCurrentUser) and the DPAPI user key are that
// user's; without one it works in the calling account. An entry is REG_SZ: the hex digits of its blob and
// two zero characters. The blob has three layers: encrypt_buffer under the 64-byte store key (the XOR of
// two tables), an XOR with a 64-byte table followed by a swap of each byte's nibbles, and CryptProtectData
// (flags 0) under a fixed 64-byte entropy. The tables and the entropy come from the key-material setting.
// Nothing is logged; every failure is a negative result code.
#pragma once

#include "platform/win32/types.h"

namespace tessolink::config {

inline constexpr DWORD kStoreMaxData = 131072;
inline constexpr DWORD kStoreLegacyLimit = 2048;  // legacy "Enc " data is recognised only below this size
inline constexpr const char* kStoreKeyTableAEntry = "store_key_table_a";
inline constexpr const char* kStoreKeyTableBEntry = "store_key_table_b";
inline constexpr const char* kStoreLayer2Entry = "store_layer2_table";
inline constexpr const char* kStoreEntropyEntry = "store_entropy";

}  // namespace tessolink::config

// 0 stored (null data: deleted, also when there was no entry); -1 bad name or size above 131072; delete:
// -2 hive, -3 store key, -4 delete; -15 layer 1, -20 DPAPI, -30 memory, -35 hex, -40 hive, -45 store key,
// -48 write.
int KcDpapiPerUserSet(const WCHAR* name, const BYTE* data, DWORD size);
// 0 read (free the buffer with KcDpapiPerUserFree); -1 bad name, -10 hive, -12 no store key, -15 missing
// or not REG_SZ, -16/-20/-40 memory, -17 read, -25 hex, -30 DPAPI, -45 layer 1.
int KcDpapiPerUserGet(const WCHAR* name, BYTE** data, DWORD* size);
void KcDpapiPerUserFree(BYTE* data);

// 1 when the calling thread now impersonates the interactive user. The matching revert puts back what the
// thread was before: the impersonation a caller already had is restored, not dropped.
int KcDpapiImpersonateLoggedOnUser();
int KcDpapiImpersonateRevertToSelf();
// The console session's user only.
int ImpersonateConsoleSessionUser();

// 1 when `text` is not null, has at least 5 characters, text[length - 1] is its terminator, and it begins
// with "Enc ".
int IsLegacyEncText(const WCHAR* text, DWORD length);

// The display name in a certificate subject: the value of CN=, else OU=, else E=, else after the first "="
// (spaces skipped); double quotes toggle a quoted state and are dropped; outside quotes a comma, CR or LF
// ends it, inside only CR or LF. At most capacity - 1 characters of the subject are taken. Returns `out`.
WCHAR* GetCertSubjectDisplayName(const WCHAR* subject, WCHAR* out, int capacity);
