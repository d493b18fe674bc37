/*
 * Turns text into the "Enc " prefix followed by the hex of its cipher bytes. The text goes from
 * UTF-16 to UTF-8, through encrypt_buffer with the key data, and comes back as UTF-16 hex digits.
 * Text that already carries the prefix, and text for which a step fails, is returned unchanged, so
 * the prefix is what tells a caller that the result is encrypted.
 */
#include <string>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/crt/wipe_memory.h"
#include "platform/suite/utilsdll/buffer_crypto.h"
#include "platform/suite/utilsdll/hex_codec.h"
#include "platform/win32/unicode.h"

namespace {

constexpr std::u16string_view kEncPrefix = u"Enc ";

void Wipe(std::string& text) {
    standin::WipeMemory(text.data(), text.size());
}

}  // namespace

// The suite's encrypt_buffer takes no mode, so `mode` has nothing to select here.
std::u16string EncryptToEncString(std::u16string text, int /*mode*/) {
    if (text.starts_with(kEncPrefix)) {
        return text;
    }
    std::string keyData;
    if (!tessolink::config::ReadEncKeyData(keyData)) {
        return text;
    }
    std::string plain = standin::Utf16ToUtf8(text);
    std::vector<BYTE> cipher(plain.size() + kBufferCryptoGrowth);
    const int length =
        encrypt_buffer(reinterpret_cast<const BYTE*>(keyData.data()), static_cast<DWORD>(keyData.size()),
                       reinterpret_cast<const BYTE*>(plain.data()), static_cast<DWORD>(plain.size()),
                       cipher.data(), static_cast<DWORD>(cipher.size()));
    Wipe(keyData);
    Wipe(plain);
    // Wipe overwrites the bytes but keeps the size, so plain.size() is still the UTF-8 length
    // here.
    if (length < 0 || plain.size() >= tessolink::config::kEncPlainCapacity) {
        return text;
    }
    // Two digits per byte and one spare character: 16 cipher bytes get 33 characters, and the
    // resize below cuts them to 32.
    std::u16string hex(2 * static_cast<size_t>(length) + 1, u'\0');
    const int digits =
        bin2hexW(cipher.data(), static_cast<DWORD>(length), hex.data(), static_cast<DWORD>(hex.size()));
    if (digits != 2 * length) {
        return text;
    }
    hex.resize(static_cast<size_t>(digits));
    return std::u16string(kEncPrefix) + hex;
}
