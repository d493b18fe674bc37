// What the protected-value files share.
#pragma once

#include <mutex>
#include <string>

#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi.h"
#include "platform/win32/types.h"

namespace tessolink::config::protected_detail {

// Builds the key material of the protected values; the problem met, or empty.
std::string BuildKeyMaterial();

// Guards every unprotect-use-protect cycle on the shared key material.
std::mutex& KeyMaterialLock();

// Wipes a buffer that held a secret and frees it with free().
void WipeFree(void* memory, size_t bytes);

// Wipes the characters of a string that held a secret.
void WipeString(std::u16string& text);
void WipeString(std::string& text);

// Hex digits as bin2hexW writes them, or empty on failure.
std::u16string HexOf(const BYTE* data, size_t length);

// The output of CryptProtectData/CryptUnprotectData, wiped and given back with LocalFree.
class DpapiOutput {
public:
    DpapiOutput() = default;
    ~DpapiOutput() {
        if (blob.pbData == nullptr) return;
        standin::WipeMemory(blob.pbData, blob.cbData);
        LocalFree(blob.pbData);
    }
    DpapiOutput(const DpapiOutput&) = delete;
    DpapiOutput& operator=(const DpapiOutput&) = delete;
    DATA_BLOB blob{0, nullptr};
};

// True when `text` is an "Enc " value that decodes; the plaintext is discarded.
bool IsDecodableEncText(const std::u16string& text);

}  // namespace tessolink::config::protected_detail
