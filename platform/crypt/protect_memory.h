// Memory protection: CryptProtectMemory and CryptUnprotectMemory.
//
// Reproduced: the buffer is enciphered in place and keeps its length; its size must be a multiple of
// CRYPTPROTECTMEMORY_BLOCK_SIZE (16), else ERROR_INVALID_PARAMETER and the buffer is untouched. The
// result depends only on the bytes and the key, never on the buffer's address, so a protected buffer may
// be copied and unprotected elsewhere. Same-process scope uses a key made for this process on first use;
// cross-process scope uses one key per boot of the machine, kept under the stand-in root and created
// atomically, so every process of the machine reads the same one until the machine restarts.
// As on Windows, unprotecting bytes that were never protected "succeeds" and yields garbage.
// Left out: CRYPTPROTECTMEMORY_SAME_LOGON (refused with ERROR_INVALID_PARAMETER).
#pragma once

#include <string>

#include "platform/win32/types.h"

#define CRYPTPROTECTMEMORY_BLOCK_SIZE 16u
#define CRYPTPROTECTMEMORY_SAME_PROCESS 0x00u
#define CRYPTPROTECTMEMORY_CROSS_PROCESS 0x01u
#define CRYPTPROTECTMEMORY_SAME_LOGON 0x02u

extern "C" {
BOOL CryptProtectMemory(LPVOID data, DWORD size, DWORD flags);
BOOL CryptUnprotectMemory(LPVOID data, DWORD size, DWORD flags);
}

namespace standin {

// Linux path of this boot's cross-process key below the root.
std::string CrossProcessMemoryKeyPath();

}  // namespace standin
