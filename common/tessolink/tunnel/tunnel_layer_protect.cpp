/*
 * Encrypts short text with CryptProtectMemory into hex that another process on the same machine
 * can turn back into text. CrossProcessProtectHex picks the direction from `protect`, and
 * CrossProcessProtectString applies it in place to a CString by way of UTF-8. Failures come back
 * as empty text, which is also what protected empty text decrypts to.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/tunnel/tunnel_layer.h"
#include "platform/crt/wipe_memory.h"
#include "platform/crypt/protect_memory.h"
#include "platform/win32/unicode.h"

namespace {

// The wide working buffer of the engine's form: 513 characters, so at most 512 come through.
constexpr size_t kWideBufferChars = 512;

// A zero-filled heap buffer that is wiped before it is freed.
class WipedBuffer {
public:
    // A size of 0 still allocates one byte, so a null Data() means that the allocation failed.
    explicit WipedBuffer(size_t size) : data_(static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1))), size_(size) {}
    // Adopts a malloc'd buffer.
    WipedBuffer(uint8_t* data, size_t size) : data_(data), size_(size) {}
    ~WipedBuffer() {
        if (data_ != nullptr) {
            standin::WipeMemory(data_, size_);
            std::free(data_);
        }
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    uint8_t* data_;
    size_t size_;
};

void WipeString(std::string& text) {
    standin::WipeMemory(text.data(), text.size());
    text.clear();
}

bool IsHexText(const char* text, size_t length) {
    return length % 2 == 0 && std::all_of(text, text + length, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
           });
}

std::string Protect(const char* text) {
    const size_t length = std::strlen(text);
    if (length > kCrossProcessTextMax) {
        return {};  // its hex would not fit the receiving field whole
    }
    // Rounds the text and its terminator up to whole blocks, as CryptProtectMemory requires. With
    // 16-byte blocks, 3 characters take 16 bytes, and 16 characters take 32 because the terminator
    // needs room too.
    const size_t size = (length + 1 + CRYPTPROTECTMEMORY_BLOCK_SIZE - 1) / CRYPTPROTECTMEMORY_BLOCK_SIZE *
                        CRYPTPROTECTMEMORY_BLOCK_SIZE;
    WipedBuffer buffer(size);
    if (buffer.Data() == nullptr) {
        return {};
    }
    // The buffer started as zeros, so the terminator and the padding are already in place.
    std::memcpy(buffer.Data(), text, length);
    // Unprotect must pass the same cross-process flag, or the data does not decrypt.
    if (!CryptProtectMemory(buffer.Data(), static_cast<DWORD>(size), CRYPTPROTECTMEMORY_CROSS_PROCESS)) {
        return {};
    }
    return BytesToHexString(buffer.Data(), static_cast<uint32_t>(size));
}

std::string Unprotect(const char* hex) {
    const size_t length = std::strlen(hex);
    // Rejects what Protect cannot have produced: 34 digits are 17 bytes, not a whole number of
    // 16-byte blocks.
    if (length == 0 || !IsHexText(hex, length) || (length / 2) % CRYPTPROTECTMEMORY_BLOCK_SIZE != 0) {
        return {};
    }
    uint8_t* decoded = nullptr;
    size_t decodedLength = 0;
    if (HexStringToBytes(hex, &decoded, &decodedLength) != 1) {
        return {};
    }
    // Takes ownership of the decoded buffer, which is decrypted in place and then wiped and freed
    // on both ways out.
    WipedBuffer bytes(decoded, decodedLength);
    if (!CryptUnprotectMemory(bytes.Data(), static_cast<DWORD>(decodedLength), CRYPTPROTECTMEMORY_CROSS_PROCESS)) {
        return {};
    }
    const auto* begin = reinterpret_cast<const char*>(bytes.Data());
    // Stops at the terminator that Protect stored, or at the end of the buffer if there is none.
    return std::string(begin, strnlen(begin, decodedLength));
}

}  // namespace

std::string CrossProcessProtectHex(const char* text, int protect) {
    if (text == nullptr) {
        return {};
    }
    return protect != 0 ? Protect(text) : Unprotect(text);
}

CString& CrossProcessProtectString(CString& text, int protect) {
    // Input beyond 512 UTF-16 units is cut off before the conversion.
    std::u16string wide(text.GetString(), std::min<size_t>(static_cast<size_t>(text.GetLength()), kWideBufferChars));
    std::string narrow = standin::Utf16ToUtf8(wide);
    standin::WipeMemory(wide.data(), wide.size() * sizeof(char16_t));
    std::string result = CrossProcessProtectHex(narrow.c_str(), protect);
    WipeString(narrow);
    std::u16string back = standin::Utf8ToUtf16(result);
    WipeString(result);
    // An oversized result is dropped whole, since hex cut short would not decrypt to the text. 512
    // digits carry 256 bytes: 255 of text and the terminator.
    if (back.size() > kWideBufferChars) {
        back.clear();
    }
    text = back.c_str();
    standin::WipeMemory(back.data(), back.size() * sizeof(char16_t));
    return text;
}
