// Data protection: CryptProtectData and CryptUnprotectData, with LocalFree (security.h) for the output.
//
// Reproduced: the output differs on every call (a fresh random nonce under AES-256-GCM); the optional
// entropy is bound to the blob, so a wrong or missing entropy fails, as does any changed byte; the scope
// is recorded in the blob, so unprotecting does not depend on the flags passed. Machine scope
// (CRYPTPROTECT_LOCAL_MACHINE) uses one key per machine that every local account reads; user scope uses
// one key per user, readable by that user alone, and the user is the one the calling thread acts as
// (its impersonated user, else the process user), so a blob of one user fails for another. Keys are
// generated on first use under the stand-in root ("crypt/dpapi/") and created atomically, so two
// processes never make two keys. Another stand-in root is another machine. Failures set the last error:
// ERROR_INVALID_PARAMETER for bad arguments or flags, ERROR_INVALID_DATA for a blob that does not
// authenticate (changed, wrong entropy, another user's, another machine's), ERROR_NOT_READY when a key
// cannot be made or read, ERROR_NOT_ENOUGH_MEMORY.
// Left out: descriptions (a non-empty one, or asking for it back, fails with ERROR_NOT_SUPPORTED), prompt
// structures (ERROR_NOT_SUPPORTED), roaming, master-key rotation, and every flag but
// CRYPTPROTECT_UI_FORBIDDEN and CRYPTPROTECT_LOCAL_MACHINE (ERROR_INVALID_PARAMETER).
#pragma once

#include <string>

#include "platform/win32/security.h"
#include "platform/win32/types.h"

#define CRYPTPROTECT_UI_FORBIDDEN 0x1u
#define CRYPTPROTECT_LOCAL_MACHINE 0x4u

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;

extern "C" {
// `out->pbData` is LocalAlloc'd; the caller wipes and frees it with LocalFree.
BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved, PVOID prompt,
                      DWORD flags, DATA_BLOB* out);
BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved, PVOID prompt,
                        DWORD flags, DATA_BLOB* out);
}

namespace standin {

// Linux paths of the keys below the root: the machine's, and the one of a user (by canonical SID text).
std::string DpapiMachineKeyPath();
std::string DpapiUserKeyPath(const std::string& sid);

}  // namespace standin
