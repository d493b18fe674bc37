// The registry: keys under HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and HKEY_USERS,
// their typed values, and the ntdll name query NtQueryKey.
//
// Backed by SQLite databases under the stand-in root ("registry/"): one for the machine hive, one per
// user hive (HKU\<SID>), and for each hive one more that holds its volatile keys. HKCU is the hive of the
// process user (identity.h), not changed by impersonation; RegOpenCurrentUser opens the hive of the user
// the thread impersonates. HKCR is a view of HKLM\SOFTWARE\Classes.
//
// Reproduced:
// - names compared and sorted without regard to case (UTF-16 case folding, registry_casefold.h), stored
//   case kept; subkeys enumerate in that order, values in the order they were first written;
// - values stored byte for byte with their type, nothing added or expanded (REG_EXPAND_SZ stays as it is;
//   a text without terminator stays without); sizes in bytes;
// - error codes: ERROR_FILE_NOT_FOUND (2) for a missing key or value, ERROR_ACCESS_DENIED (5),
//   ERROR_MORE_DATA (234) with the needed size and nothing truncated, ERROR_NO_MORE_ITEMS (259) past the
//   last index, ERROR_KEY_DELETED (1018) through a handle whose key was deleted,
//   ERROR_CHILD_MUST_BE_VOLATILE (1021), ERROR_BAD_PATHNAME (161) for a path starting with "\" or with an
//   empty name in it, ERROR_FILENAME_EXCED_RANGE (206) for a path more than 512 keys deep;
// - creation of the missing intermediate keys in one transaction; RegDeleteKey refuses a key with
//   subkeys (5); SHDeleteKey deletes a whole tree and SHCopyKey copies one, each in one transaction;
// - access checked per handle: opens and creates check the caller's identity (the thread's impersonated
//   user, else the process user) against the key's security descriptor, stored on the key or inherited
//   from its parents, and the handle keeps the rights granted; the legacy RegOpenKey/RegCreateKey open
//   with MAXIMUM_ALLOWED; predefined handles grant what the caller is allowed and cannot be closed. By
//   default HKLM gives SYSTEM and administrators full access and everyone else read access, and a user
//   hive gives full access to its user, SYSTEM and administrators. So an HKLM write by a non-administrator
//   fails with 5, as a write through a key opened for reading does;
// - the "A" calls convert names and REG_SZ / REG_EXPAND_SZ / REG_MULTI_SZ data through the ANSI code page
//   (UTF-8 here);
// - KEY_WOW64_32KEY redirects HKLM\SOFTWARE\... to HKLM\SOFTWARE\WOW6432Node\... (the one redirection
//   kept; every other key is shared by both views); KEY_WOW64_64KEY is the native view;
// - volatile keys live until the stand-in "reboots" (registry_control.h) or the root is reset, and only
//   volatile keys may be created below them;
// - NtQueryKey(KeyNameInformation) names keys "\REGISTRY\MACHINE\<path>" and "\REGISTRY\USER\<SID>\<path>"
//   in stored case;
// - several processes may use one hive at once (WAL, a busy time-out, BEGIN IMMEDIATE around every
//   read-modify-write); what a process committed survives its crash.
// Left out: classes of keys, change notification, symbolic links, per-user HKCR merging, hive files,
// RegSaveKey/RegLoadKey, audit, and the registry's size limits other than name length and depth.
#pragma once

#include "platform/win32/errors.h"
#include "platform/win32/security.h"
#include "platform/win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_RES 0x0300u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_OPTION_CREATE_LINK 0x00000002u
#define REG_OPTION_BACKUP_RESTORE 0x00000004u
#define REG_OPTION_OPEN_LINK 0x00000008u

#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_REGISTRY_IO_FAILED 1016L

// ntdll: key information for NtQueryKey.
enum KEY_INFORMATION_CLASS { KeyBasicInformation = 0, KeyNodeInformation = 1, KeyFullInformation = 2,
                             KeyNameInformation = 3 };

struct KEY_NAME_INFORMATION {
    ULONG NameLength;  // bytes, no terminator
    WCHAR Name[1];
};

#define STATUS_SUCCESS ((NTSTATUS)0x00000000)
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000D)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023)
#define STATUS_INVALID_INFO_CLASS ((NTSTATUS)0xC0000003)
#define STATUS_KEY_DELETED ((NTSTATUS)0xC000017C)

extern "C" {
LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenCurrentUser(REGSAM desired, PHKEY result);
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                        const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                        const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
LSTATUS RegSetKeySecurity(HKEY key, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor);

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);

LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD capacity);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD size);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptorSize, FILETIME* lastWriteTime);

LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS SHDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS SHDeleteValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName);
LSTATUS SHDeleteValueA(HKEY key, LPCSTR subKey, LPCSTR valueName);
LSTATUS SHCopyKeyW(HKEY sourceKey, LPCWSTR subKey, HKEY destinationKey, DWORD reserved);

NTSTATUS NtQueryKey(HANDLE key, KEY_INFORMATION_CLASS informationClass, PVOID information, ULONG length,
                    ULONG* resultLength);
}
