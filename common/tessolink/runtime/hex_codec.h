// Bytes as hexadecimal text and back: two upper-case digits per byte, high nibble first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string BytesToHexString(const uint8_t* data, uint32_t length);

// *out := a malloc'd, zero-filled buffer of strlen(hex) / 2 bytes (the caller frees it), each byte the
// pair read as strtol reads base 16 (" 5" gives 5, "-1" gives 0xFF, a pair not starting with a digit
// gives 0); a final odd character is ignored. 1 done; 0 for a null argument or no memory. The empty
// text gives 1 with length 0 and a buffer of its own.
int HexStringToBytes(const char* hex, uint8_t** out, size_t* outLength);

// The rest of the family (nothing in the library calls them): the wide twin of the encoder, and the
// decoder on wide text and on string objects, alike in every other respect.
std::u16string BytesToHexWString(const uint8_t* data, uint32_t length);
int HexWStringToBytes(const char16_t* hex, uint8_t** out, size_t* outLength);
int HexWStringToBytes(const std::u16string& hex, uint8_t** out, size_t* outLength);
int HexStringToBytes(const std::string& hex, uint8_t** out, size_t* outLength);
