// Protected registry texts: any stored text is refused or decoded, the reader agrees with the text codec,
// the buffer copy keeps its capacity rule, a failure leaves the output alone, and "Enc " plaintexts near
// the 32768-byte limit are decided by their length alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "platform/suite/utilsdll/buffer_crypto.h"
#include "platform/suite/utilsdll/hex_codec.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

const char16_t* const kPrefixes[] = {u"EncLM ", u"EncCU ", u"Enc2 ", u"Enc ", u""};

HKEY TestKey() {
    static HKEY key = [] {
        LoadDataKeyMaterial();  // the load hook is off in the replay
        HKEY made = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient\\Fuzz", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &made, nullptr);
        return made;
    }();
    return key;
}

// The reader's answer for raw REG_SZ bytes must be UnprotectString's for the text up to the first zero.
void CheckReader(const uint8_t* data, size_t size) {
    if (RegSetValueExW(TestKey(), u"v", 0, REG_SZ, data, static_cast<DWORD>(size)) != 0) return;
    std::u16string text((size + 1) / 2, u'\0');
    if (size > 0) std::memcpy(text.data(), data, size);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    std::u16string expected;
    const bool decodes = size > 0 && UnprotectString(text, expected);
    WCHAR* out = nullptr;
    DWORD length = 0;
    const int read = RegQueryProtectedString(TestKey(), u"v", &out, &length);
    Check(read == (decodes ? 1 : 0), "the reader and the codec disagree");
    if (read) {
        Check(std::u16string(out) == expected && length == expected.size() + 1, "the reader's text differs");
    } else {
        Check(out == nullptr && length == 0, "a failed read left output");
    }
    std::free(out);
}

// The text as the wide-text functions see it: up to its first zero.
void CheckText(std::u16string text) {
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    std::u16string out = u"untouched";
    if (!UnprotectString(text, out)) {
        Check(out == u"untouched", "a failed decode changed the output");
        std::vector<WCHAR> buffer(8);
        Check(!UnprotectTextToBuffer(text.c_str(), buffer.data(), 8) && GetLastError() == ERROR_DECRYPTION_FAILED,
              "a failed decode was not reported as such");
        return;
    }
    if (out.size() > 4096) return;
    std::vector<WCHAR> buffer(out.size() + 1);
    Check(!UnprotectTextToBuffer(text.c_str(), buffer.data(), static_cast<DWORD>(out.size())) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "a buffer without room for the terminator was accepted");
    Check(UnprotectTextToBuffer(text.c_str(), buffer.data(), static_cast<DWORD>(out.size() + 1)) == 1 &&
              std::u16string(buffer.data()) == out,
          "a buffer with room was refused");
}

// An "Enc " text whose plaintext is 32752 + (selector % 32) bytes: it decodes exactly when it stays below
// the limit.
void CheckEncLength(uint8_t selector) {
    std::string keyData;
    if (!tessolink::config::ReadEncKeyData(keyData)) return;
    const size_t length = 32752 + selector % 32;
    const std::string plain(length, 'a');
    std::vector<BYTE> sealed(length + kBufferCryptoGrowth);
    const int sealedLength =
        encrypt_buffer(reinterpret_cast<const BYTE*>(keyData.data()), static_cast<DWORD>(keyData.size()),
                       reinterpret_cast<const BYTE*>(plain.data()), static_cast<DWORD>(length), sealed.data(),
                       static_cast<DWORD>(sealed.size()));
    Check(sealedLength > 0, "encrypt_buffer failed");
    std::u16string text(2 * static_cast<size_t>(sealedLength) + 1, u'\0');
    bin2hexW(sealed.data(), static_cast<DWORD>(sealedLength), text.data(), static_cast<DWORD>(text.size()));
    text.resize(2 * static_cast<size_t>(sealedLength));
    std::u16string out;
    Check(UnprotectString(u"Enc " + text, out) == (length < tessolink::config::kEncPlainCapacity),
          "the 32768-byte limit was not kept");
    if (length < tessolink::config::kEncPlainCapacity) Check(out.size() == length, "the plaintext was cut");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    TestKey();
    const uint8_t mode = data[0] % 4;
    const int scope = (data[0] & 0x80) != 0 ? 2 : 1;
    const char16_t* prefix = kPrefixes[data[1] % 5];
    data += 2;
    size -= 2;
    switch (mode) {
        case 0: {  // a prefix, then the bytes as 8-bit characters (odd lengths and non-hex included)
            std::u16string text(prefix);
            for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
            CheckText(text);
            break;
        }
        case 1: {  // a prefix, then the bytes as UTF-16 units (non-ASCII in the digits)
            std::u16string text(prefix);
            for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            CheckText(text);
            break;
        }
        case 2: {  // raw REG_SZ bytes with the prefix in front: odd sizes, no terminator
            std::vector<uint8_t> raw(reinterpret_cast<const uint8_t*>(prefix),
                                     reinterpret_cast<const uint8_t*>(prefix) + 2 * std::char_traits<char16_t>::length(prefix));
            raw.insert(raw.end(), data, data + size);
            CheckReader(raw.data(), raw.size());
            break;
        }
        default: {  // a real value, one byte of its digits changed, and the "Enc " length limit
            std::u16string good;
            ProtectString(good, data, static_cast<DWORD>(size), scope);
            Check(!good.empty(), "protection failed");
            std::u16string back;
            Check(UnprotectString(good, back), "a fresh value does not decode");
            if (size > 0) {
                std::u16string changed = good;
                const size_t at = 6 + data[size - 1] % (good.size() - 6);
                changed[at] = changed[at] == u'0' ? u'1' : u'0';
                Check(!UnprotectString(changed, back), "a changed value decoded");
                CheckEncLength(data[size - 1]);
            }
            break;
        }
    }
    return 0;
}
