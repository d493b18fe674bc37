// The codec of the protected forms: ProtectString and UnprotectString.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/protected_value_internal.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crt/wipe_memory.h"
#include "platform/crypt/dpapi.h"
#include "platform/suite/utilsdll/buffer_crypto.h"
#include "platform/suite/utilsdll/hex_codec.h"

namespace tessolink::config {
namespace {

using protected_detail::DpapiOutput;
using protected_detail::WipeString;

constexpr std::u16string_view kMachinePrefix = u"EncLM ";
constexpr std::u16string_view kUserPrefix = u"EncCU ";
constexpr std::u16string_view kEnc2Prefix = u"Enc2 ";
// The trailing space belongs to the prefix, so "Enc2 " and "EncLM " texts do not match this one
// and the order of the tests in UnprotectString does not matter.
constexpr std::u16string_view kEncPrefix = u"Enc ";
constexpr size_t kEntropyDigits = 2 * kEntropySize;

// A byte buffer wiped when it goes.
class SecretBytes {
public:
    // The size is fixed for the object's life and copying is deleted, so the bytes exist in one
    // place and one wipe covers them.
    explicit SecretBytes(size_t size) : bytes_(size, 0) {}
    ~SecretBytes() { standin::WipeMemory(bytes_.data(), bytes_.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    BYTE* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<BYTE> bytes_;
};

bool StartsWith(const std::u16string& text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// Digits of the hex text as 8-bit characters; false for anything outside ASCII, which is never a digit.
bool ToNarrowDigits(std::u16string_view digits, std::string& out) {
    out.clear();
    out.reserve(digits.size());
    for (char16_t c : digits) {
        // A zero character is refused too: it would end the C string early in DecodeHex and hide
        // the digits after it.
        if (c == 0 || c > 0x7F) return false;
        out += static_cast<char>(c);
    }
    return true;
}

// Decodes hex into a buffer of (digits + 1) / 2 bytes; false for odd or non-hex text.
bool DecodeHex(const std::string& digits, SecretBytes& out) {
    // No digits are valid only for an empty buffer; the decoder is not called.
    if (digits.empty()) return out.size() == 0;
    const int decoded = hex2binA(digits.c_str(), out.data(), static_cast<DWORD>(out.size()));
    // The decoded bytes must fill the buffer exactly. Five digits ask for 3 bytes but hold only 2
    // whole ones, so a short result is refused instead of leaving zero bytes at the end.
    return decoded >= 0 && static_cast<size_t>(decoded) == out.size();
}

// Each call starts again at table byte 0, and the same call masks and unmasks. Without the table
// it fails and leaves the buffer alone.
bool Mask(BYTE* buffer, size_t length) {
    KeyMaterial& material = ProtectedValueKeyMaterial();
    return material.maskTableReady && XorWithProtectedKey(buffer, length, material.maskTable.data(), kMaskTableSize);
}

// Blob and entropy must both be unmasked already; DPAPI refuses the blob if either differs from
// what was sealed.
bool Unprotect(SecretBytes& blob, BYTE* entropy, DWORD entropySize, DWORD flags, DpapiOutput& plain) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
    DATA_BLOB extra{entropySize, entropy};
    return CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, flags, &plain.blob) != FALSE;
}

// The UTF-8 text of a plaintext buffer, up to its zero byte or its end.
bool Utf8ToOut(const BYTE* bytes, size_t size, std::u16string& out) {
    // The bounded length keeps a plaintext without a zero byte from being read past its end.
    std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
    char16_t* wide = Utf8ToWideAlloc(text.c_str());
    WipeString(text);
    if (wide == nullptr) return false;
    std::u16string result(wide);
    protected_detail::WipeFree(wide, (result.size() + 1) * sizeof(char16_t));
    out.swap(result);
    // After the swap `result` holds the caller's former text, so that is what gets wiped here.
    WipeString(result);
    return true;
}

bool DecodeMasked(const std::u16string& in, size_t prefixLength, DWORD flags, std::u16string& out) {
    // The caller has matched the prefix, so the subtraction cannot wrap. Fewer than 128 digits
    // cannot hold the entropy.
    if (in.size() - prefixLength < kEntropyDigits) return false;
    std::string digits;
    if (!ToNarrowDigits(std::u16string_view(in).substr(prefixLength), digits)) return false;
    SecretBytes entropy(kEntropySize);
    // 528 digits leave 400 for the blob, which is 200 bytes; exactly 128 give an empty blob.
    SecretBytes blob((digits.size() - kEntropyDigits + 1) / 2);
    if (!DecodeHex(digits.substr(0, kEntropyDigits), entropy) || !DecodeHex(digits.substr(kEntropyDigits), blob)) {
        return false;
    }
    // Two calls, because the writer masks the two parts separately. In a single run the blob would
    // start at table byte 64 and come out wrong.
    if (!Mask(entropy.data(), entropy.size()) || !Mask(blob.data(), blob.size())) return false;
    DpapiOutput plain;
    if (!Unprotect(blob, entropy.data(), static_cast<DWORD>(entropy.size()), flags, plain)) return false;
    return Utf8ToOut(plain.blob.pbData, plain.blob.cbData, out);
}

bool DecodeEnc2(const std::u16string& in, std::u16string& out) {
    std::string digits;
    if (!ToNarrowDigits(std::u16string_view(in).substr(kEnc2Prefix.size()), digits)) return false;
    SecretBytes blob((digits.size() + 1) / 2);
    KeyBuffer entropy{};
    if (!DecodeHex(digits, blob) || !ReadEnc2Entropy(entropy)) return false;
    DpapiOutput plain;
    const bool opened = Unprotect(blob, entropy.data(), static_cast<DWORD>(entropy.size()), CRYPTPROTECT_UI_FORBIDDEN, plain);
    // Wiped before the result is looked at, so both outcomes are covered.
    standin::WipeMemory(entropy.data(), entropy.size());
    if (!opened) return false;
    // An odd last byte is dropped: 7 bytes give 3 characters.
    const size_t units = plain.blob.cbData / sizeof(char16_t);
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), plain.blob.pbData, units * sizeof(char16_t));
    // Cuts at the first zero character, which removes the stored terminator; a text without one
    // keeps its full length.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    out.swap(text);
    WipeString(text);
    return true;
}

// Only the bytes the hex holds are decrypted: the authenticated cipher fails on anything more.
bool DecodeEnc(const std::u16string& in, std::u16string& out) {
    const std::u16string digits = in.substr(kEncPrefix.size());
    // Sized from the whole text, prefix included, so it is larger than needed. "Enc " with 60
    // digits gives 32 bytes, of which 30 are filled; `decoded` carries the true count to the
    // cipher.
    SecretBytes cipher((in.size() + 1) / 2);
    const int decoded = hex2binW(digits.c_str(), cipher.data(), static_cast<DWORD>(cipher.size()));
    if (decoded < 0) return false;
    std::string keyData;
    if (!ReadEncKeyData(keyData)) return false;
    SecretBytes plain(kEncPlainCapacity);
    const int length = decrypt_buffer(reinterpret_cast<const BYTE*>(keyData.data()), static_cast<DWORD>(keyData.size()),
                                      cipher.data(), static_cast<DWORD>(decoded), plain.data(),
                                      static_cast<DWORD>(plain.size()));
    WipeString(keyData);
    // A length equal to the capacity is refused as well, so an accepted plaintext leaves at least
    // one byte of the buffer unused.
    if (length < 0 || static_cast<size_t>(length) >= kEncPlainCapacity) return false;
    return Utf8ToOut(plain.data(), static_cast<size_t>(length), out);
}

}  // namespace

namespace protected_detail {

std::u16string HexOf(const BYTE* data, size_t length) {
    std::u16string text(2 * length + 1, u'\0');
    const int digits = bin2hexW(data, static_cast<DWORD>(length), text.data(), static_cast<DWORD>(text.size()));
    // An empty result means failure, but also comes from a length of 0; a caller that allows empty
    // data must tell the two apart by the length.
    if (digits < 0 || static_cast<size_t>(digits) != 2 * length) return {};
    text.resize(static_cast<size_t>(digits));
    return text;
}

// Runs the full decryption and wipes the plaintext, since the prefix alone does not show that a
// text is a real "Enc " value.
bool IsDecodableEncText(const std::u16string& text) {
    if (!StartsWith(text, kEncPrefix)) return false;
    std::u16string plain;
    const bool decoded = DecodeEnc(text, plain);
    WipeString(plain);
    return decoded;
}

}  // namespace protected_detail
}  // namespace tessolink::config

using namespace tessolink::config;

std::u16string& ProtectString(std::u16string& out, const BYTE* plain, DWORD count, int scope) {
    out.clear();
    // A null pointer is accepted together with a count of 0.
    if (plain == nullptr && count > 0) return out;
    const bool machine = scope == kMachineScope;
    KeyMaterial& material = ProtectedValueKeyMaterial();
    // Tested before the derivation, so the salt does not move on for a text that could not be
    // masked anyway.
    if (!material.maskTableReady || !material.buffersProtected) return out;
    KeyBuffer entropy{};
    KeyBuffer& salt = machine ? material.machineSalt : material.userSalt;
    KeyBuffer& key = machine ? material.machineKey : material.userKey;
    // The entropy is new for each call, so equal texts give different results; it travels in the
    // output because it cannot be derived again.
    if (!DeriveHkdfKeyIv(key.data(), kKeyBufferSize, salt.data(), kKeyBufferSize, entropy.data(), kEntropySize)) {
        return out;
    }
    // DATA_BLOB has no const form; CryptProtectData only reads this input.
    DATA_BLOB in{count, const_cast<BYTE*>(plain)};
    DATA_BLOB extra{static_cast<DWORD>(kEntropySize), entropy.data()};
    std::u16string result;
    {
        DpapiOutput sealed;
        const DWORD flags = machine ? CRYPTPROTECT_LOCAL_MACHINE : CRYPTPROTECT_UI_FORBIDDEN;
        // The order matters: `extra` points at `entropy`, so masking it before the sealing would
        // bind the blob to the masked bytes, and DecodeMasked, which unmasks first, could not open
        // it.
        if (CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, flags, &sealed.blob) &&
            Mask(sealed.blob.pbData, sealed.blob.cbData) && Mask(entropy.data(), entropy.size())) {
            const std::u16string entropyHex = protected_detail::HexOf(entropy.data(), entropy.size());
            const std::u16string blobHex = protected_detail::HexOf(sealed.blob.pbData, sealed.blob.cbData);
            if (!entropyHex.empty() && (!blobHex.empty() || sealed.blob.cbData == 0)) {
                // A sealed blob of 200 bytes gives 6 + 128 + 400 = 534 characters. If a step above
                // failed, `result` stays empty and so does `out`.
                result.append(machine ? kMachinePrefix : kUserPrefix).append(entropyHex).append(blobHex);
            }
        }
    }
    standin::WipeMemory(entropy.data(), entropy.size());
    standin::WipeMemory(&extra, sizeof extra);
    out.swap(result);
    return out;
}

std::string& ProtectStringA(std::string& out, const BYTE* plain, DWORD count, int scope) {
    std::u16string wide;
    ProtectString(wide, plain, count, scope);
    // The protected form is ASCII only, a prefix and hex digits, so narrowing it loses nothing.
    out = wide.empty() ? std::string() : WStringToAnsiString(wide);
    return out;
}

bool UnprotectString(const std::u16string& in, std::u16string& out) {
    // The prefix alone picks the decoder. A text that has a prefix but does not decode gives
    // false; it is not handed back as plain text.
    if (StartsWith(in, kMachinePrefix)) return DecodeMasked(in, kMachinePrefix.size(), CRYPTPROTECT_LOCAL_MACHINE, out);
    if (StartsWith(in, kUserPrefix)) return DecodeMasked(in, kUserPrefix.size(), CRYPTPROTECT_UI_FORBIDDEN, out);
    if (StartsWith(in, kEnc2Prefix)) return DecodeEnc2(in, out);
    if (StartsWith(in, kEncPrefix)) return DecodeEnc(in, out);
    out = in;
    return true;
}

bool UnprotectStringA(const std::string& in, std::string& out) {
    std::u16string wide = Utf8ToWString(in);
    std::u16string plain;
    const bool ok = UnprotectString(wide, plain);
    // On failure `out` keeps its former content.
    if (ok) out = WStringToAnsiString(plain);
    // For a value without a prefix the wide input is itself the plaintext, so both strings are
    // wiped.
    WipeString(wide);
    WipeString(plain);
    return ok;
}
