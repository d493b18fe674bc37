// The suite's configuration library: string hashing.
//
// The hash is 32-bit FNV-1a over the text's UTF-8 bytes, so the narrow and the wide form of one text
// hash alike (an unpaired surrogate counts as U+FFFD). It is a table hash, not a password hash: callers
// hand it passwords but never keep the result, and nothing here stores or copies the text.
// A null text hashes as the empty one.
#pragma once

#include "platform/win32/types.h"

extern "C" {
DWORD cfg_hash_string(const char* text);
DWORD cfg_hash_stringW(const WCHAR* text);
}

namespace standin::libcfg {
// Test control: how many hashes this process has asked for.
int HashCalls();
}  // namespace standin::libcfg
