/*
 * Seals bytes under variable-length key data with encrypt_buffer and opens them with
 * decrypt_buffer. The two helpers size the output buffers and turn results into containers, so the
 * tests can compare whole values. Success returns the number of bytes written; -1 is a bad
 * argument, -2 an output buffer that is too small, and -3 data that does not authenticate.
 */
#include "platform/suite/utilsdll/buffer_crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The zero byte near the end would cut the key short if it were handled as a C string.
const std::vector<BYTE> kKey = {'k', 'e', 'y', ' ', 'd', 'a', 't', 'a', 0x00, 0xFF};

std::vector<BYTE> Encrypt(const std::vector<BYTE>& key, const std::string& plain) {
    std::vector<BYTE> out(plain.size() + 36);
    const int n = encrypt_buffer(key.data(), static_cast<DWORD>(key.size()),
                                 reinterpret_cast<const BYTE*>(plain.data()), static_cast<DWORD>(plain.size()),
                                 out.data(), static_cast<DWORD>(out.size()));
    EXPECT_GE(n, 0);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

int Decrypt(const std::vector<BYTE>& key, const std::vector<BYTE>& sealed, std::string& plain) {
    std::vector<BYTE> out(sealed.size() + 44);
    const int n = decrypt_buffer(key.data(), static_cast<DWORD>(key.size()), sealed.data(),
                                 static_cast<DWORD>(sealed.size()), out.data(), static_cast<DWORD>(out.size()));
    // The text is replaced on failure too, so nothing from an earlier call can pass for a result.
    plain.assign(reinterpret_cast<const char*>(out.data()), n > 0 ? static_cast<size_t>(n) : 0);
    return n;
}

TEST(BufferCrypto, RoundTripsAndGrowsBy28Bytes) {
    // The explicit length 9 keeps the zero byte and what follows it in the third text.
    for (const std::string& plain : {std::string(), std::string("a"), std::string("pass\0word", 9),
                                    std::string(32768 - 36, 'x')}) {
        const std::vector<BYTE> sealed = Encrypt(kKey, plain);
        // The growth is a 12-byte nonce in front and a 16-byte tag behind, so empty text seals to
        // 28 bytes.
        ASSERT_EQ(sealed.size(), plain.size() + kBufferCryptoGrowth);
        EXPECT_EQ(kBufferCryptoGrowth, 28u);
        std::string opened;
        ASSERT_EQ(Decrypt(kKey, sealed, opened), static_cast<int>(plain.size()));
        EXPECT_EQ(opened, plain);
    }
}

TEST(BufferCrypto, EveryCallUsesAFreshNonce) {
    EXPECT_NE(Encrypt(kKey, "same text"), Encrypt(kKey, "same text"));
}

TEST(BufferCrypto, WrongKeyOrChangedDataFails) {
    const std::vector<BYTE> sealed = Encrypt(kKey, "secret text");
    std::string opened;
    std::vector<BYTE> otherKey = kKey;
    // The changed byte comes after the zero byte, so this also proves that the full key length is
    // used.
    otherKey.back() ^= 1;
    EXPECT_EQ(Decrypt(otherKey, sealed, opened), -3);
    // 11 characters seal to 39 bytes: 0 to 11 are the nonce, 12 is the first byte of the body, and
    // 38 is the last of the tag.
    for (size_t i : {size_t{0}, size_t{12}, sealed.size() - 1}) {  // nonce, body, tag
        std::vector<BYTE> changed = sealed;
        changed[i] ^= 0x01;
        EXPECT_EQ(Decrypt(kKey, changed, opened), -3) << "byte " << i;
        EXPECT_EQ(opened, "");
    }
    // One byte less than nonce and tag together, too short for even an empty text.
    std::vector<BYTE> cut(sealed.begin(), sealed.begin() + 27);
    EXPECT_EQ(Decrypt(kKey, cut, opened), -3);
}

TEST(BufferCrypto, RefusesBadArgumentsAndSmallBuffers) {
    const BYTE plain[4] = {1, 2, 3, 4};
    BYTE out[64];
    EXPECT_EQ(encrypt_buffer(kKey.data(), 0, plain, 4, out, sizeof out), -1);
    EXPECT_EQ(encrypt_buffer(nullptr, 4, plain, 4, out, sizeof out), -1);
    EXPECT_EQ(encrypt_buffer(kKey.data(), 4, nullptr, 4, out, sizeof out), -1);
    // 4 bytes need 4 + 28 = 32, so 31 is refused and 32 is just enough.
    EXPECT_EQ(encrypt_buffer(kKey.data(), 4, plain, 4, out, 31), -2);
    ASSERT_EQ(encrypt_buffer(kKey.data(), 4, plain, 4, out, 32), 32);
    BYTE opened[4];
    // The refused call leaves the input intact, and the same sealed bytes open with one more byte
    // of room.
    EXPECT_EQ(decrypt_buffer(kKey.data(), 4, out, 32, opened, 3), -2);
    EXPECT_EQ(decrypt_buffer(kKey.data(), 4, out, 32, opened, 4), 4);
}

}  // namespace
