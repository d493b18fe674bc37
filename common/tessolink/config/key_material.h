// The key-material builder: a 128-byte mask table and four 64-byte buffers (user salt, machine salt,
// machine key, user key) made once at load and then kept under same-process memory protection.
//
// Two sets are built with it: the key material of the protected registry values and the data-key material
// of the file-protection functions. Each names the setting entry of its mask table and draws its own 8-byte
// seed; the steps are the same:
//   1. the mask table is read from the key-material setting and protected;
//   2. two 64-byte defaults come from the seed with HMAC-SHA3-512: A keyed with bytes 0..3 over bytes 4..7,
//      B keyed with bytes 4..7 over bytes 0..3; both salts receive A, both keys B (no seed: all zero);
//   3. machine pass: HKLM "software\Talmora\KesvaClient", opened read-write in the 64-bit view; a REG_BINARY
//      "datasalt" is copied over the start of the machine salt (at most 64 bytes; longer values are cut),
//      and the buffer becomes HMAC-SHA3-512 keyed with the whole 64-byte buffer over B; the same for
//      "datakey" into the machine key. A process that may not open the key for writing keeps the defaults;
//   4. user pass: the same under HKCU into the user salt and the user key;
//   5. the four buffers are protected.
// The builder computes in a library context of its own, so the default context's provider set-up neither
// affects it nor is affected by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessolink::config {

inline constexpr size_t kMaskTableSize = 128;
inline constexpr size_t kKeyBufferSize = 64;
inline constexpr size_t kKeySeedSize = 8;

using MaskTable = std::array<uint8_t, kMaskTableSize>;
using KeyBuffer = std::array<uint8_t, kKeyBufferSize>;
using KeySeed = std::array<uint8_t, kKeySeedSize>;

enum class KeyDefaults {
    Made,    // A and B came from the seed
    NoSeed,  // no seed: the buffers are zero
    NoHmac,  // a seed, but no HMAC could be computed: the buffers are zero
};

struct KeyMaterial {
    MaskTable maskTable{};
    bool maskTableReady = false;  // read from the setting and protected; false: functions needing it fail
    KeyBuffer userSalt{};
    KeyBuffer machineSalt{};
    KeyBuffer machineKey{};
    KeyBuffer userKey{};
    bool buffersProtected = false;
};

// Draws a seed from the cryptographic library's random source (the random engine when one is installed).
bool DrawKeySeed(KeySeed& seed);

// HMAC-SHA3-512 of `data` keyed with `key`; false when the cryptographic library cannot compute it.
bool HmacSha3_512(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength, KeyBuffer& out);

// Copies a stored "datasalt" or "datakey" over the start of `buffer`: at most 64 bytes, the rest of the
// buffer kept. Returns the number of bytes copied.
size_t OverlayStoredBytes(KeyBuffer& buffer, const uint8_t* stored, size_t storedLength);

// Step 1. False (with the reason in `problem`, table zeroed and not ready) when the setting lacks the entry.
bool RestoreMaskTable(KeyMaterial& material, const char* maskTableEntry, std::string& problem);

// Steps 2 to 5 with the given seed (none: zero defaults). The registry passes run whatever the defaults.
KeyDefaults BuildKeyBuffers(KeyMaterial& material, const std::optional<KeySeed>& seed);

}  // namespace tessolink::config
