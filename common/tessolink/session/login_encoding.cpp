/*
 * Writes a request as masked hexadecimal text in one forward pass. EncodeLoginRequest checks the
 * arguments and the room first, then writes the prefix, version and nonce, starts the keystream
 * from that same text, and masks the length and the request with it byte by byte. If the keystream
 * fails at any point, what was written is erased.
 */
#include "common/tessolink/session/login_encoding.h"

#include <cstring>

namespace tessolink::session {
namespace {

constexpr size_t kNonceTextSize = 8;  // the version and six nonce digits

// Writes text and bytes as two lower-case hexadecimal digits, high nibble first.
class HexWriter {
public:
    explicit HexWriter(unsigned char* out) : out_(out) {}
    void Char(char c) { out_[size_++] = static_cast<unsigned char>(c); }
    void Text(const char* text) {
        while (*text != '\0') Char(*text++);
    }
    void Byte(unsigned value) {
        Char(HexDigitOfNibble(static_cast<int>(value >> 4)));
        Char(HexDigitOfNibble(static_cast<int>(value)));
    }
    size_t Size() const { return size_; }
    const char* Written(size_t offset) const { return reinterpret_cast<const char*>(out_) + offset; }

private:
    // No write here checks for room; EncodeLoginRequest compares the output size with the full
    // total before it creates a writer.
    unsigned char* out_;
    size_t size_ = 0;
};

}  // namespace

size_t EncodedLoginRequestSize(LoginEncodingForm form, size_t requestLength) {
    size_t block = LoginEncodingBlockSize(form);
    // Two length bytes precede the request, and the sum is rounded up to whole blocks. For a block
    // of 16, 20 bytes make 22, rounded to 32, so the total is 13 + 64 = 77; the 13 are "enc=",
    // eight version and nonce characters and the terminator.
    size_t blocks = (requestLength + 2 + block - 1) / block;
    return 13 + 2 * blocks * block;
}

char HexDigitOfNibble(int value) {
    return "0123456789abcdef"[value & 0xF];
}

int EncodeLoginRequest(const LoginEncodingKey& key, unsigned char* out, int outSize,
                       std::string_view request) {
    if (out == nullptr || outSize < 16) return kEncodeBadArgument;
    size_t length = request.size();
    if (length > kLoginRequestMaxLength) return kEncodeTooLong;
    if (static_cast<size_t>(outSize) < EncodedLoginRequestSize(key.form, length))
        return kEncodeOutputTooSmall;
    if (key.digests == nullptr || key.fixedText == nullptr || key.salt == nullptr) {
        out[0] = '\0';
        return kEncodeNoKeystream;
    }

    HexWriter writer(out);
    writer.Text("enc=");
    size_t nonceTextStart = writer.Size();
    writer.Text(LoginEncodingVersion(key.form));
    for (int shift = 20; shift >= 0; shift -= 4)
        writer.Char(HexDigitOfNibble(static_cast<int>(key.nonce >> shift)));

    LoginKeystream keystream(*key.digests, key.form);
    // The version and nonce must already be in the output, since the keystream reads them from
    // there.
    bool keyed = keystream.Start(key.salt, std::string_view(writer.Written(nonceTextStart), kNonceTextSize),
                                 *key.fixedText);
    unsigned char k = 0;
    keyed = keyed && keystream.Next(k);
    // The length goes low byte first: 300 is masked as 0x2C, then 0x01.
    writer.Byte((length & 0xFF) ^ k);
    keyed = keyed && keystream.Next(k);
    writer.Byte(((length >> 8) & 0xFF) ^ k);
    for (size_t i = 0; keyed && i < length && request[i] != '\0'; ++i) {
        keyed = keystream.Next(k);
        writer.Byte(static_cast<unsigned char>(request[i]) ^ k);
    }
    if (!keyed) {
        // Never hand out text made from a keystream that was not there.
        std::memset(out, 0, writer.Size());
        return kEncodeNoKeystream;
    }
    // Position 0 means the last block is full, so padding it would add a whole block beyond the
    // computed total.
    if (keystream.Position() != 0) {
        for (size_t left = keystream.BlockSize() - keystream.Position(); left > 0; --left) writer.Text("00");
    }
    writer.Char('\0');
    return static_cast<int>(writer.Size());
}

}  // namespace tessolink::session
