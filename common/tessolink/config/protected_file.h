// File protection (nothing in the library calls it): a file's content under data protection, the whole
// file masked with the 128-byte file mask table of the data-key material.
//
// Protected layout, after unmasking: scope byte (0 machine, else user) | 64-byte entropy | DPAPI blob.
// Files are read into a private copy and rewritten through a temporary file and a rename, so a crash or
// a failed step never leaves a half-written file, and a failed unprotect leaves the file as it was.
// Names are Windows-form paths.
#pragma once

#include "common/tessolink/config/key_material.h"
#include "platform/crypt/dpapi.h"

// 0, or -1 when the file cannot be read, masked or rewritten.
int MaskFileInPlace(const WCHAR* name);
// 0; -1 when the file (1 byte to 2^32 - 2) cannot be read or protected, or the entropy is not 64 bytes;
// -2 when the protected content cannot be masked or written.
int ProtectFileDpapi(const WCHAR* name, BYTE scope, const DATA_BLOB* entropy);
// With a 64-byte entropy derived from the data-key material's machine / user salt and key.
int ProtectFileMachine(const WCHAR* name);
int ProtectFileUser(const WCHAR* name);
// 0, or -1 (file untouched) when it is shorter than 65 bytes or does not unprotect.
int UnprotectFileDpapi(const WCHAR* name);

namespace tessolink::config {

// The same over a given material (the public functions use the data-key material).
int MaskFileWith(KeyMaterial& material, const WCHAR* name);
int ProtectFileWith(KeyMaterial& material, const WCHAR* name, BYTE scope, const DATA_BLOB* entropy);
int ProtectFileScopeWith(KeyMaterial& material, const WCHAR* name, bool machine);
int UnprotectFileWith(KeyMaterial& material, const WCHAR* name);

}  // namespace tessolink::config
