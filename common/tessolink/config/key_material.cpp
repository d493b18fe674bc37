/*
 * Derives the four key buffers from a seed and the registry, and loads the mask table, leaving
 * both encrypted in memory. BuildKeyBuffers makes two defaults, copies them into the buffers, lets
 * RegistryPass fold stored values in through FoldStoredValue, and protects the buffers last,
 * because every earlier step needs them in plain form. RestoreMaskTable works independently of
 * that and reports through its own ready flag. Plain intermediate copies are wiped once used, and
 * a stored value that is absent or can't be folded leaves the default in place.
 */
#include "common/tessolink/config/key_material.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/tessolink/config/key_material_setting.h"
#include "platform/crt/wipe_memory.h"
#include "platform/crypt/private_crypto.h"
#include "platform/crypt/protect_memory.h"
#include "platform/win32/registry.h"

namespace tessolink::config {
namespace {

constexpr char16_t kClientKey[] = u"software\\Talmora\\KesvaClient";

class RegistryKey {
public:
    RegistryKey(HKEY root, const char16_t* path) {
        // Write access is part of the request although this code only queries values, so a process
        // with read access alone gets null here and the pass is skipped.
        if (RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A REG_BINARY value of at least one byte, or nothing.
std::vector<uint8_t> QueryBinary(HKEY key, const char16_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and only learns type and size; an empty value counts as
    // absent.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size == 0) {
        return {};
    }
    std::vector<uint8_t> bytes(size);
    // The value can change between the two calls. If it grew, this call fails and the result is
    // empty; if it shrank, the resize below cuts the buffer to the bytes really read.
    if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS || type != REG_BINARY) {
        standin::WipeMemory(bytes.data(), bytes.size());
        return {};
    }
    bytes.resize(size);
    return bytes;
}

// Folds a stored value into its buffer: the value over the start, then HMAC keyed with the buffer over B.
void FoldStoredValue(HKEY key, const char16_t* name, KeyBuffer& buffer, const KeyBuffer& b) {
    std::vector<uint8_t> stored = QueryBinary(key, name);
    if (stored.empty()) return;
    // Works on a copy, so a failed HMAC leaves the caller's buffer at its default instead of half
    // overlaid. With a 16-byte stored value, bytes 0..15 of the HMAC key come from the registry
    // and 16..63 from the default.
    KeyBuffer mixed = buffer;
    OverlayStoredBytes(mixed, stored.data(), stored.size());
    KeyBuffer folded{};
    if (HmacSha3_512(mixed.data(), mixed.size(), b.data(), b.size(), folded)) buffer = folded;
    standin::WipeMemory(mixed.data(), mixed.size());
    standin::WipeMemory(folded.data(), folded.size());
    standin::WipeMemory(stored.data(), stored.size());
}

void RegistryPass(HKEY root, KeyBuffer& salt, KeyBuffer& key, const KeyBuffer& b) {
    RegistryKey client(root, kClientKey);
    if (client.get() == nullptr) return;
    FoldStoredValue(client.get(), u"datasalt", salt, b);
    FoldStoredValue(client.get(), u"datakey", key, b);
}

// The builder's algorithms neither depend on nor change the provider set-up of the default context (which
// the FIPS set-up may leave without HMAC).
OSSL_LIB_CTX* BuilderContext() { return standin::PrivateCryptoContext(); }

}  // namespace

bool DrawKeySeed(KeySeed& seed) {
    // Through the random engine when one is installed (it serves every library context), else this
    // context's own generator.
    return BuilderContext() != nullptr && RAND_bytes_ex(BuilderContext(), seed.data(), seed.size(), 0) == 1;
}

bool HmacSha3_512(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength, KeyBuffer& out) {
    // Each step runs only if the one before it succeeded, and the two free calls at the end accept
    // null, so every failure takes the same exit.
    EVP_MAC* mac = BuilderContext() != nullptr ? EVP_MAC_fetch(BuilderContext(), "HMAC", nullptr) : nullptr;
    EVP_MAC_CTX* context = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    char digest[] = "SHA3-512";
    // The length 0 tells OpenSSL to measure the digest name itself.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    size_t written = 0;
    // SHA3-512 yields 64 bytes, exactly one KeyBuffer; any other length counts as failure.
    const bool ok = context != nullptr && EVP_MAC_init(context, key, keyLength, params) == 1 &&
                    EVP_MAC_update(context, data, dataLength) == 1 &&
                    EVP_MAC_final(context, out.data(), &written, out.size()) == 1 && written == out.size();
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    return ok;
}

size_t OverlayStoredBytes(KeyBuffer& buffer, const uint8_t* stored, size_t storedLength) {
    const size_t copied = std::min(storedLength, buffer.size());
    if (copied > 0) std::memcpy(buffer.data(), stored, copied);
    return copied;
}

bool RestoreMaskTable(KeyMaterial& material, const char* maskTableEntry, std::string& problem) {
    // Cleared first, so a failed reload can't leave the flag of an earlier success standing.
    material.maskTableReady = false;
    std::vector<uint8_t> table;
    if (!ReadKeyMaterialEntry(maskTableEntry, kMaskTableSize, table, problem)) {
        material.maskTable.fill(0);
        return false;
    }
    std::memcpy(material.maskTable.data(), table.data(), kMaskTableSize);
    standin::WipeMemory(table.data(), table.size());
    // Encrypts in place and needs a multiple of the 16-byte block: the table is 8 blocks, each key
    // buffer 4. Readers must unprotect before use, in this same process.
    if (!CryptProtectMemory(material.maskTable.data(), kMaskTableSize, CRYPTPROTECTMEMORY_SAME_PROCESS)) {
        standin::WipeMemory(material.maskTable.data(), kMaskTableSize);
        problem = "the mask table cannot be put under memory protection";
        return false;
    }
    material.maskTableReady = true;
    return true;
}

KeyDefaults BuildKeyBuffers(KeyMaterial& material, const std::optional<KeySeed>& seed) {
    KeyBuffer a{};
    KeyBuffer b{};
    KeyDefaults result = KeyDefaults::NoSeed;
    if (seed) {
        const uint8_t* bytes = seed->data();
        // The seed's halves swap roles as key and data, giving two different defaults from 8
        // bytes. If either HMAC fails both are zeroed, so a lone A never survives.
        if (HmacSha3_512(bytes, 4, bytes + 4, 4, a) && HmacSha3_512(bytes + 4, 4, bytes, 4, b)) {
            result = KeyDefaults::Made;
        } else {
            a.fill(0);
            b.fill(0);
            result = KeyDefaults::NoHmac;
        }
    }
    material.userSalt = a;
    material.machineSalt = a;
    material.machineKey = b;
    material.userKey = b;

    // Both passes need the plain B as HMAC data, so it is wiped only after them. They touch
    // separate buffers, so neither affects the other's result.
    RegistryPass(HKEY_LOCAL_MACHINE, material.machineSalt, material.machineKey, b);
    RegistryPass(HKEY_CURRENT_USER, material.userSalt, material.userKey, b);
    standin::WipeMemory(a.data(), a.size());
    standin::WipeMemory(b.data(), b.size());

    bool protectedAll = true;
    for (KeyBuffer* buffer : {&material.userSalt, &material.machineSalt, &material.machineKey, &material.userKey}) {
        // The call stands left of && so that it runs for every buffer even after one has failed;
        // the flag ends true only if all four succeeded.
        protectedAll =
            CryptProtectMemory(buffer->data(), kKeyBufferSize, CRYPTPROTECTMEMORY_SAME_PROCESS) && protectedAll;
    }
    material.buffersProtected = protectedAll;
    return result;
}

}  // namespace tessolink::config
