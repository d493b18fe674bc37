// The registry utilities: the plain functions through which the library reaches the registry.
//
// Each takes a predefined root or an open key and wide names; the "A" companions take UTF-8 names and
// texts and convert them to wide. Results are 1 or an open key for success, 0 or null for failure; none
// of these functions logs or throws. Readers allocate what they return with malloc/calloc; the caller
// releases it with RegUtilFree. Text readers always hand back terminated text, also when the stored value
// lacks its terminator or has an odd size.
#pragma once

#include "platform/win32/registry.h"
#include "platform/win32/security.h"

namespace reg_util {

// Access rights the utilities open keys with.
inline constexpr REGSAM kRead = 0x20019;             // KEY_READ
inline constexpr REGSAM kReadWrite = 0x2001F;        // KEY_READ | KEY_WRITE
inline constexpr REGSAM kReadWrite64 = 0x2011F;      // read-write, 64-bit view
inline constexpr REGSAM kRead64 = 0x20119;           // read, 64-bit view
inline constexpr REGSAM kReadWrite32 = 0x2021F;      // read-write, 32-bit view
inline constexpr REGSAM kRead32 = 0x20219;           // read, 32-bit view
inline constexpr REGSAM kWrite = 0x20006;            // KEY_WRITE
inline constexpr REGSAM kAll = 0xF003F;              // KEY_ALL_ACCESS

// Secured keys: guests and anonymous denied, administrators and the system allowed, inherited below.
inline constexpr const char16_t* kSecuredKeySddl =
    u"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;BA)(A;OICI;GA;;;SY)";

}  // namespace reg_util

// Keys.
HKEY RegUtilOpenKey(HKEY root, const WCHAR* path);
HKEY RegUtilOpenKeyA(HKEY root, const char* path);
HKEY RegUtilOpenKeyEx(HKEY root, const WCHAR* path);
HKEY RegUtilOpenKeyExA(HKEY root, const char* path);
HKEY RegUtilOpenKeyView32(HKEY root, const WCHAR* path, int readOnly);
HKEY RegUtilOpenKeyView32A(HKEY root, const char* path, int readOnly);
HKEY RegUtilOpenKeyView64(HKEY root, const WCHAR* path, int readOnly);
HKEY RegUtilOpenKeyView64A(HKEY root, const char* path, int readOnly);
HKEY RegUtilOpenSecuredKey(HKEY root, const WCHAR* path, PSECURITY_DESCRIPTOR descriptor);
HKEY RegUtilCreateKey(HKEY root, const WCHAR* path);
HKEY RegUtilCreateKeyA(HKEY root, const char* path);
HKEY RegUtilCreateKeyEx(HKEY root, const WCHAR* path);
HKEY RegUtilCreateKeyExA(HKEY root, const char* path);
HKEY RegUtilCreateKeyView32(HKEY root, const WCHAR* path);
HKEY RegUtilCreateKeyView32A(HKEY root, const char* path);
HKEY RegUtilCreateVolatileKey(HKEY root, const WCHAR* path);
HKEY RegUtilCreateVolatileKeyA(HKEY root, const char* path);
HKEY RegUtilCreateSecuredKey(HKEY root, const WCHAR* path, SECURITY_ATTRIBUTES* attributes);
LONG RegUtilSecureKey(HKEY key, PSECURITY_DESCRIPTOR descriptor);
int RegUtilCloseKey(HKEY key);
int RegUtilDeleteKey(HKEY root, const WCHAR* path);
int RegUtilDeleteKeyA(HKEY root, const char* path);
int RegUtilDeleteTree(HKEY root, const WCHAR* path);
int RegUtilDeleteTreeA(HKEY root, const char* path);

// Values.
int RegUtilValueExists(HKEY key, const WCHAR* name);
int RegUtilValueExistsA(HKEY key, const char* name);
int RegUtilDeleteValue(HKEY key, const WCHAR* name);
int RegUtilDeleteValueA(HKEY key, const char* name);
int RegUtilQueryDword(HKEY key, const WCHAR* name, DWORD* out);
int RegUtilQueryDwordA(HKEY key, const char* name, DWORD* out);
int RegUtilQueryQword(HKEY key, const WCHAR* name, ULONGLONG* out);
int RegUtilQueryQwordA(HKEY key, const char* name, ULONGLONG* out);
// `length` receives the stored bytes / 2; the A form returns the text in the ANSI code page.
int RegUtilQueryString(HKEY key, const WCHAR* name, WCHAR** text, DWORD* length);
int RegUtilQueryStringA(HKEY key, const char* name, char** text, DWORD* length);
// `size` receives the stored bytes (the A form: the bytes of the ANSI text); the buffer ends in zeros.
int RegUtilQueryMultiString(HKEY key, const WCHAR* name, WCHAR** strings, DWORD* size);
int RegUtilQueryMultiStringA(HKEY key, const char* name, char** strings, DWORD* size);
int RegUtilQueryBinary(HKEY key, const WCHAR* name, BYTE** data, DWORD* size);
int RegUtilQueryBinaryA(HKEY key, const char* name, BYTE** data, DWORD* size);
int RegUtilSetDword(HKEY key, const WCHAR* name, DWORD value);
int RegUtilSetDwordA(HKEY key, const char* name, DWORD value);
int RegUtilSetQword(HKEY key, const WCHAR* name, ULONGLONG value);
int RegUtilSetQwordA(HKEY key, const char* name, ULONGLONG value);
int RegUtilSetString(HKEY key, const WCHAR* name, const WCHAR* text);
int RegUtilSetStringA(HKEY key, const char* name, const char* text);
int RegUtilSetBinary(HKEY key, const WCHAR* name, const BYTE* data, DWORD size);
int RegUtilSetBinaryA(HKEY key, const char* name, const BYTE* data, DWORD size);
// `strings`: texts one after another, each terminated, the list ended by an empty one.
int RegUtilSetMultiString(HKEY key, const WCHAR* name, const WCHAR* strings);
int RegUtilSetMultiStringA(HKEY key, const char* name, const char* strings);
void RegUtilFree(void* memory);

// Enumeration. The lengths are the longest name + 1; capacities are in characters.
int RegUtilQuerySubKeyInfo(HKEY key, DWORD* count, DWORD* maxLength);
int RegUtilQueryValueInfo(HKEY key, DWORD* count, DWORD* maxLength);
int RegUtilEnumSubKey(HKEY key, DWORD index, WCHAR* buffer, DWORD capacity);
int RegUtilEnumSubKeyA(HKEY key, DWORD index, char* buffer, DWORD capacity);
int RegUtilEnumValue(HKEY key, DWORD index, WCHAR* buffer, DWORD capacity);

// The hive prefix ("\REGISTRY\MACHINE\" or "\REGISTRY\USER\<SID>\") and the path below it of an open key.
int RegUtilGetNativeKeyPath(HKEY key, WCHAR* prefix, DWORD prefixCapacity, WCHAR* path, DWORD pathCapacity);

// Visits `key` and every key below it: the callback for a key first, then its subkeys from the highest
// index down. A callback returning false stops the walk (result 0); a subkey that does not open is skipped.
using RegUtilWalkCallback = bool (*)(HKEY key, const WCHAR* path, void* context);
using RegUtilWalkCallbackA = bool (*)(HKEY key, const char* path, void* context);
int RegUtilWalkTree(HKEY key, const WCHAR* path, RegUtilWalkCallback callback, void* context);
int RegUtilWalkTreeA(HKEY key, const char* path, RegUtilWalkCallbackA callback, void* context);

// Protected values: texts beginning "EncLM ", "EncCU ", "Enc2 " or "Enc " (exact case).
int RegUtilIsProtectedValue(HKEY key, const WCHAR* name);
int RegUtilIsProtectedValueA(HKEY key, const char* name);
int IsProtectedText(const WCHAR* text);
int IsProtectedTextA(const char* text);

// The text SID of the interactive user (see logged_on_user.cpp); the A form in the ANSI code page.
int GetLoggedOnUserSid(WCHAR* out, DWORD capacity);
int GetLoggedOnUserSidA(char* out, DWORD capacity);

// A calloc'd ANSI-code-page copy of a wide text, or null.
char* WideToAnsiDup(const WCHAR* text);
