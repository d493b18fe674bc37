// Stored "Enc " texts reach hex2bin* and decrypt_buffer from the registry: any text must be refused or
// decoded consistently, and no forged blob may open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/suite/utilsdll/buffer_crypto.h"
#include "platform/suite/utilsdll/hex_codec.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Cut at the first NUL because the hex readers take terminated text; the crypto checks further
    // down use all `size` bytes.
    const std::string narrow(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::u16string wide(narrow.begin(), narrow.end());
    // Where char is signed, byte 0xE9 was widened to 0xFFE9; going through unsigned char makes it
    // 0x00E9, so both readers get the same characters.
    for (char16_t& unit : wide) unit = static_cast<char16_t>(static_cast<unsigned char>(unit));

    // Two digits make one byte; the extra byte keeps the buffer non-empty for an empty text.
    std::vector<BYTE> fromNarrow(narrow.size() / 2 + 1);
    std::vector<BYTE> fromWide(narrow.size() / 2 + 1);
    const int a = hex2binA(narrow.c_str(), fromNarrow.data(), static_cast<DWORD>(fromNarrow.size()));
    const int w = hex2binW(wide.c_str(), fromWide.data(), static_cast<DWORD>(fromWide.size()));
    Check(a == w, "narrow and wide readers disagree");
    // This writes over hex2binW's result in fromWide, so when the legacy reader accepts the text,
    // the comparison below tests its bytes.
    const int legacy = hex2bin(wide.c_str(), fromWide.data(), static_cast<DWORD>(fromWide.size()));
    Check(legacy == (a > static_cast<int>(kHex2binMaximum) ? -1 : a), "the legacy reader differs beyond its cap");
    if (a >= 0) {
        Check(std::memcmp(fromNarrow.data(), fromWide.data(), static_cast<size_t>(a)) == 0, "readers decode apart");
        // Two digits for each byte and one unit for the terminator, which the returned count
        // leaves out: 3 bytes need 7 units and return 6.
        std::vector<WCHAR> again(2 * static_cast<size_t>(a) + 1);
        Check(bin2hexW(fromNarrow.data(), static_cast<DWORD>(a), again.data(), static_cast<DWORD>(again.size())) == 2 * a,
              "re-encoding failed");
        for (int i = 0; i < 2 * a; ++i) {
            char16_t c = wide[static_cast<size_t>(i)];
            // The encoder writes capitals while the readers also take small letters, so "af" has
            // to come back as "AF".
            if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
            Check(again[static_cast<size_t>(i)] == c, "re-encoding differs from the text");
        }
    }

    static const BYTE kKey[] = {'f', 'u', 'z', 'z'};
    std::vector<BYTE> opened(size + 1);
    // Any negative result counts as a refusal; raw input was never sealed with this key, so it
    // must not open.
    Check(decrypt_buffer(kKey, sizeof kKey, data, static_cast<DWORD>(size), opened.data(),
                         static_cast<DWORD>(opened.size())) < 0,
          "a forged blob opened");
    std::vector<BYTE> sealed(size + kBufferCryptoGrowth);
    const int n = encrypt_buffer(kKey, sizeof kKey, data, static_cast<DWORD>(size), sealed.data(),
                                 static_cast<DWORD>(sealed.size()));
    Check(n == static_cast<int>(size + kBufferCryptoGrowth), "sealing failed");
    Check(decrypt_buffer(kKey, sizeof kKey, sealed.data(), static_cast<DWORD>(n), opened.data(),
                         static_cast<DWORD>(opened.size())) == static_cast<int>(size),
          "a sealed blob did not open");
    // With size 0, data may be null, which memcmp must not be given.
    Check(size == 0 || std::memcmp(opened.data(), data, size) == 0, "the round trip changed the data");
    return 0;
}
