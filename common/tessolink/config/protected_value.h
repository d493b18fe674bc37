// Protected registry values: texts that start with a prefix naming the protection, then hex digits.
//
//   "EncLM "  written; machine scope. 128 hex digits of the masked 64-byte entropy, then the hex of the
//             masked DPAPI blob (CRYPTPROTECT_LOCAL_MACHINE) of the UTF-8 text and its zero byte.
//   "EncCU "  written; the same in the current user's scope (CRYPTPROTECT_UI_FORBIDDEN).
//   "Enc2 "   read only; hex of an unmasked DPAPI blob under the fixed "Enc2 " entropy; UTF-16 text.
//   "Enc "    read only; hex of an encrypt_buffer output under the "Enc " key data; UTF-8 text.
//   no prefix plain text, passed through.
// Prefixes are matched with exact case. The mask is byte i XOR table byte (i mod 128); the entropy and
// the blob are masked separately, each from table byte 0.
//
// The mask table, the "Enc2 " entropy and the "Enc " key data come from the key-material setting
// (key_material_setting.h). Without the mask table the writers fail and masked values read as missing;
// plain values still read.
#pragma once

#include <cstddef>
#include <string>

#include "common/tessolink/config/key_material.h"
#include "platform/win32/registry.h"

namespace tessolink::config {

inline constexpr int kMachineScope = 2;  // ProtectString's scope for "EncLM "; any other value is the user's
inline constexpr size_t kEntropySize = 64;
inline constexpr size_t kEncPlainCapacity = 32768;  // an "Enc " plaintext must stay below it

// Setting entries of this component.
inline constexpr const char* kValueMaskTableEntry = "value_mask_table";
inline constexpr const char* kEnc2EntropyEntry = "enc2_entropy";
inline constexpr const char* kEncKeyDataEntry = "enc_key_data";
inline constexpr size_t kEncKeyDataSize = 32;

// The key material of the protected values (mask table, machine and user salt and key), all under
// same-process memory protection.
KeyMaterial& ProtectedValueKeyMaterial();

// Start-up slot ProtectedValueKeys: builds the key material; a missing mask table is recorded as a
// failure for the trace. Its clean-up wipes the material.
bool ProtectedValueKeysStartup();
void ProtectedValueKeysCleanup();

// The legacy constants, read from the setting for each use; false when the setting lacks them.
bool ReadEnc2Entropy(KeyBuffer& out);
bool ReadEncKeyData(std::string& out);

}  // namespace tessolink::config

// Readers and writers of registry values. The returned text is malloc'd (free it with free); the length is
// the text's characters + 1. An undecodable value reads as missing (0), and nothing is logged.
int RegQueryProtectedString(HKEY key, const WCHAR* name, WCHAR** text, DWORD* length);
int RegQueryProtectedStringA(HKEY key, const char* name, char** text, DWORD* length);
// User scope ("EncCU "). A text starting "Enc " is stored as it is only when it decodes as an "Enc "
// value; any other text is protected, so a password that happens to start "Enc " is never kept in clear.
int RegSetProtectedString(HKEY key, const WCHAR* name, const WCHAR* text);
int RegSetProtectedStringA(HKEY key, const char* name, const char* text);
// Machine scope ("EncLM "), always protected.
int RegSetProtectedStringMachine(HKEY key, const WCHAR* name, const WCHAR* text);
int RegSetProtectedStringMachineA(HKEY key, const char* name, const char* text);

// Text functions (no registry access). ProtectString protects `count` bytes; the result (also in `out`) is
// empty on failure.
std::u16string& ProtectString(std::u16string& out, const BYTE* plain, DWORD count, int scope);
std::string& ProtectStringA(std::string& out, const BYTE* plain, DWORD count, int scope);
bool UnprotectString(const std::u16string& in, std::u16string& out);
bool UnprotectStringA(const std::string& in, std::string& out);
// malloc'd copies for the caller to free; 0 for null arguments or failure.
int ProtectTextMachine(const WCHAR* text, WCHAR** out);
int ProtectTextUser(const WCHAR* text, WCHAR** out);
int ProtectTextMachineA(const char* text, char** out);
int ProtectTextUserA(const char* text, char** out);
int UnprotectText(const WCHAR* text, WCHAR** out);
int UnprotectTextA(const char* text, char** out);
// 1 with the plaintext in `buffer`; 0 with last error ERROR_DECRYPTION_FAILED (6001) when the text does
// not decode, ERROR_INSUFFICIENT_BUFFER (122) when it and its terminator do not fit `capacity` characters.
int UnprotectTextToBuffer(const WCHAR* text, WCHAR* buffer, DWORD capacity);

// Key material. DeriveHkdfKeyIv and XorWithProtectedKey take buffers kept under memory protection and
// protect them again before returning; every such cycle runs under one lock.
// HKDF-SHA3-512 of the key and salt with info "Data" into 2 x outLength bytes: the first half is `out`, the
// second replaces the salt (which stays protected), so each derivation moves the salt on. False on failure
// (then `out` and the salt are as they were).
bool DeriveHkdfKeyIv(BYTE* key, DWORD keyLength, BYTE* salt, DWORD saltLength, BYTE* out, DWORD outLength);
// XORs byte i of `buffer` with table byte (i mod tableLength). False (buffer untouched) when the table
// cannot be unprotected.
bool XorWithProtectedKey(BYTE* buffer, size_t length, BYTE* table, size_t tableLength);
// Builds the key material of the protected values (start-up).
void LoadDataKeyMaterial();
// "software\Talmora\KesvaClient" under `root`, read-write in the 64-bit view; null on failure.
HKEY OpenClientKeyReadWrite(HKEY root);
// A REG_BINARY value into a malloc'd buffer of its exact size; 1 on success.
int QueryBinaryCopy(HKEY key, const WCHAR* name, BYTE** data, DWORD* size);

#ifndef ERROR_DECRYPTION_FAILED
#define ERROR_DECRYPTION_FAILED 6001L
#endif
