// Reversible encryption of a buffer under key data that the caller supplies.
//
// The cipher is AES-256-GCM. The 32-byte key is derived from the caller's key data with HKDF-SHA-256;
// every call draws a fresh random 12-byte nonce. Output layout: nonce (12) | ciphertext | tag (16), so it
// is exactly input length + kBufferCryptoGrowth bytes. Decryption checks the tag: a wrong key, or any
// change to the output, fails and writes nothing the caller is told about.
//
// Results: the number of bytes written, or a negative code:
//   -1 a null pointer, empty key data, or a length the cipher cannot take
//   -2 the output buffer is too small
//   -3 the cipher failed (encryption), or the data is not authentic (decryption)
#pragma once

#include "platform/win32/types.h"

inline constexpr DWORD kBufferCryptoNonceBytes = 12;
inline constexpr DWORD kBufferCryptoTagBytes = 16;
inline constexpr DWORD kBufferCryptoGrowth = kBufferCryptoNonceBytes + kBufferCryptoTagBytes;

extern "C" {
int encrypt_buffer(const BYTE* keyData, DWORD keyLength, const BYTE* input, DWORD inputLength, BYTE* output,
                   DWORD outputCapacity);
int decrypt_buffer(const BYTE* keyData, DWORD keyLength, const BYTE* input, DWORD inputLength, BYTE* output,
                   DWORD outputCapacity);
}
