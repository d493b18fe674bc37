// The encoder on any request, salt, nonce and output size; every text it makes must read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/session/login_encoding.h"
#include "tests/peers/login_encoding/login_encoding_decoder.h"

using namespace tessolink::session;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

// Input: form and size-slack byte, salt length byte, three nonce bytes, salt, request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The five leading bytes are read by fixed index, and size - 5 is unsigned and would wrap on a
    // shorter input.
    if (size < 5) return 0;
    LoginEncodingForm form = (data[0] & 1) != 0 ? LoginEncodingForm::Sha3_256 : LoginEncodingForm::Md5;
    // Bit 0 has already chosen the form, so the slack comes from the bits above it: a first byte
    // of 0 gives -2, 5 gives 0 (an exact fit) and 7 gives 1.
    int slack = static_cast<int>(data[0] >> 1) % 4 - 2;  // outSize from T - 2 to T + 1
    // At most 31 bytes, and no more than follow the header: with a length byte of 40 and 10 input
    // bytes, min(8, 5) takes 5 and leaves the request empty.
    size_t saltLength = std::min<size_t>(data[1] % 32, size - 5);
    uint32_t nonce = static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 8 | data[4];
    std::string salt(reinterpret_cast<const char*>(data + 5), saltLength);
    salt.resize(std::strlen(salt.c_str()));  // the member salt is a C string
    std::string request(reinterpret_cast<const char*>(data + 5 + saltLength), size - 5 - saltLength);

    LoginEncodingFixedText fixedText{};
    if (!LoginEncodingFixedTextDefault(fixedText)) Fail("no shipped fixed text");
    LoginEncodingKey key{form, &LoginEncodingDigests::Process(), salt.c_str(), nonce, &fixedText};
    int total = static_cast<int>(EncodedLoginRequestSize(form, request.size()));
    int outSize = total + slack;
    // At least one byte is allocated even when outSize is zero or negative. The fill is not zero,
    // so a missing terminator shows up in the check of out[written - 1].
    std::vector<unsigned char> out(static_cast<size_t>(std::max(outSize, 1)), 0xAA);
    int written = EncodeLoginRequest(key, out.data(), outSize, request);
    // This comes before the size check because a request can be too long and its output too small
    // at once; the length refusal is then the one expected.
    if (request.size() > kLoginRequestMaxLength) {
        if (written != kEncodeTooLong && written != kEncodeBadArgument) Fail("long request not refused");
        return 0;
    }
    if (outSize < total) {
        if (written != kEncodeOutputTooSmall && written != kEncodeBadArgument)
            Fail("small output not refused");
        return 0;
    }
    if (written <= 0 || written > outSize || out[written - 1] != '\0') Fail("bad result");
    // The result and terminator checks above still cover such a request, but its size and round
    // trip cannot be compared with the whole request.
    if (std::memchr(request.data(), '\0', request.size()) != nullptr) return 0;  // the text stops at the NUL
    if (written != total) Fail("size is not T");
    peers::login_encoding::DecodedLoginRequest decoded;
    // The returned count includes the NUL, which is not part of the text to decode.
    std::string text(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written - 1));
    if (peers::login_encoding::DecodeLoginRequest(text, salt, fixedText, decoded) !=
            peers::login_encoding::DecodeStatus::Ok ||
        decoded.request != request) {
        Fail("round trip failed");
    }
    return 0;
}
