// The encoder core with fixed nonces and fixed texts, checked against vectors made with Python's hashlib
// (MD5 and SHA3-256) from the project's shipped fixed text, and round trips through the gateway's reader.
#include "common/tessolink/session/login_encoding.h"

#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/peers/login_encoding/login_encoding_decoder.h"

namespace tessolink::session {
namespace {

using peers::login_encoding::DecodedLoginRequest;
using peers::login_encoding::DecodeLoginRequest;
using peers::login_encoding::DecodeStatus;
using peers::login_encoding::DecodeStatusName;

// Copies value.size() bytes without looking for a terminator, so the text passed in must have at
// least that many characters.
LoginEncodingFixedText FixedTextOf(const char* text) {
    LoginEncodingFixedText value{};
    std::memcpy(value.data(), text, value.size());
    return value;
}

// A failed load is recorded as a test failure but does not stop the test, which goes on with
// whatever the value then holds.
LoginEncodingFixedText ShippedFixedText() {
    LoginEncodingFixedText value{};
    EXPECT_TRUE(LoginEncodingFixedTextDefault(value));
    return value;
}

constexpr LoginEncodingForm kMd5 = LoginEncodingForm::Md5;
constexpr LoginEncodingForm kSha3 = LoginEncodingForm::Sha3_256;

// Encodes into a buffer 8 bytes larger than needed and returns the text without its closing NUL. A
// refusal comes back as an empty string, so a caller that needs the code or the written size,
// which includes the NUL, passes result. The key only points at the digests, the salt and the
// fixed text, so these must live until the call returns.
std::string Encode(LoginEncodingForm form, const char* salt, uint32_t nonce,
                   const LoginEncodingFixedText& fixedText, const std::string& request,
                   int* result = nullptr) {
    std::vector<unsigned char> out(EncodedLoginRequestSize(form, request.size()) + 8, 0xAA);
    LoginEncodingKey key{form, &LoginEncodingDigests::Process(), salt, nonce, &fixedText};
    int written = EncodeLoginRequest(key, out.data(), static_cast<int>(out.size()), request);
    if (result != nullptr) *result = written;
    if (written <= 0) return std::string();
    EXPECT_EQ(out[written - 1], '\0');
    return std::string(reinterpret_cast<const char*>(out.data()), written - 1);
}

struct Vector {
    const char* name;
    LoginEncodingForm form;
    const char* salt;
    uint32_t nonce;
    bool shippedText;  // false: the placeholder text "0123456789abcdefghijklmnopqrstuvwxy"
    const char* request;
    const char* expected;
};

// The text is "enc=", two digits for the form, six for the nonce, then the encoded bytes in hex.
// Those start with a two-byte length, low byte first, combined with the keystream by XOR. The MD5
// vectors of 5, 14 and 30 bytes share salt and nonce and begin with 61, 6a and 7a; XOR with 05, 0e
// and 1e gives 64 each time. Padding up to the block end is plain zeros, not encoded.
const Vector kVectors[] = {
    {"md5 placeholder", kMd5, "abc", 0x123456, false, "a=b&c",
     "enc=001234563bd7801489628d000000000000000000"},
    {"sha3 placeholder", kSha3, "abc", 0x123456, false, "a=b&c",
     "enc=01123456888a7652ad1ae800000000000000000000000000000000000000000000000000"},
    {"md5 empty", kMd5, "5f2a9c1e", 0x00ff10, true, "", "enc=0000ff10eac20000000000000000000000000000"},
    {"md5 5", kMd5, "5f2a9c1e", 0xa1b2c3, true, "a=b&c", "enc=00a1b2c3618ef329258b05000000000000000000"},
    {"md5 14, no padding", kMd5, "5f2a9c1e", 0xa1b2c3, true, "username=alice",
     "enc=00a1b2c36a8ee76722df0833762a43ff12cec8c0"},
    {"md5 30, two blocks", kMd5, "5f2a9c1e", 0xa1b2c3, true, "username=alice&credential=pw12",
     "enc=00a1b2c37a8ee76722df0833762a43ff12cec8c01aac03389fc7c7f0cfbf1f63035834f1"},
    {"sha3 5", kSha3, "5f2a9c1e", 0xa1b2c3, true, "a=b&c",
     "enc=01a1b2c3d012835b08483e00000000000000000000000000000000000000000000000000"},
    {"sha3 41, renewed in the data", kSha3, "5f2a9c1e", 0xa1b2c3, true,
     "ajax=1&username=alice&realm=&credential=x",
     "enc="
     "01a1b2c3fc12830c0b1660fb4445b78d52347ce20e560be542563a4982a3844d7d1708ff26e0400a8958a1198ea963000000000"
     "000"
     "000000000000000000000000000000"},
};

TEST(LoginEncoding, MatchesIndependentVectors) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        LoginEncodingFixedText fixedText =
            v.shippedText ? ShippedFixedText() : FixedTextOf("0123456789abcdefghijklmnopqrstuvwxy");
        int result = 0;
        EXPECT_EQ(Encode(v.form, v.salt, v.nonce, fixedText, v.request, &result), v.expected);
        // The return value counts the closing NUL, which strlen leaves out.
        EXPECT_EQ(result, static_cast<int>(std::strlen(v.expected)) + 1);
    }
}

// Comparing the whole texts shows that the top byte of the nonce does not enter the keystream
// either. If it did, a reader could not rebuild the keystream from the six digits it is given.
TEST(LoginEncoding, OnlyTheLowTwentyFourNonceBitsAreWritten) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    EXPECT_EQ(Encode(kMd5, "5f2a9c1e", 0xFFa1b2c3, fixedText, "a=b&c"),
              Encode(kMd5, "5f2a9c1e", 0x00a1b2c3, fixedText, "a=b&c"));
}

struct SizeCase {
    LoginEncodingForm form;
    size_t length;
    size_t total;
};

TEST(LoginEncoding, TotalLengthAndItsBoundary) {
    // The total is 13 + 2 * n, where n is the request plus its two length bytes, rounded up to
    // whole blocks of 16 for MD5 or 32 for SHA3-256. For MD5, 14 bytes make 16 and give 45, while
    // 15 make 17, round up to 32 and give 77. The 13 is "enc=", the eight digits and the NUL.
    const SizeCase cases[] = {
        {kMd5, 0, 45},
        {kMd5, 5, 45},
        {kMd5, 14, 45},
        {kMd5, 15, 77},
        {kMd5, 30, 77},
        {kSha3, 0, 77},
        {kSha3, 5, 77},
        {kSha3, 14, 77},
        {kSha3, 30, 77},
        {kSha3, 31, 141},
        {kSha3, 62, 141},
        {kSha3, 63, 205},
        {kMd5, 65535, 13 + 2 * 65552},
        {kSha3, 65535, 13 + 2 * 65568},
    };
    LoginEncodingFixedText fixedText = ShippedFixedText();
    LoginEncodingKey key{kMd5, &LoginEncodingDigests::Process(), "salt", 0x42, &fixedText};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.form == kMd5 ? "md5 " : "sha3 ") << c.length);
        key.form = c.form;
        EXPECT_EQ(EncodedLoginRequestSize(c.form, c.length), c.total);
        std::string request(c.length, 'r');
        std::vector<unsigned char> out(c.total, 0xAA);
        EXPECT_EQ(EncodeLoginRequest(key, out.data(), static_cast<int>(c.total), request),
                  static_cast<int>(c.total));
        EXPECT_EQ(out[c.total - 1], '\0');
        // One byte less than the total must be refused before the first write, which the fill
        // pattern shows.
        std::vector<unsigned char> small(c.total - 1, 0xAA);
        EXPECT_EQ(EncodeLoginRequest(key, small.data(), static_cast<int>(small.size()), request),
                  kEncodeOutputTooSmall);
        EXPECT_EQ(small, std::vector<unsigned char>(c.total - 1, 0xAA)) << "nothing is written on -3";
    }
}

TEST(LoginEncoding, RefusedArgumentsWriteNothing) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    LoginEncodingKey key{kSha3, &LoginEncodingDigests::Process(), "salt", 0x42, &fixedText};
    std::vector<unsigned char> out(200000, 0xAA);
    const std::vector<unsigned char> untouched = out;
    std::string longest(65535, 'x');
    std::string tooLong(65536, 'x');
    // The order of the checks is visible in the codes. A size of 15 is a bad argument even when
    // the request is also too long; with enough room the same request is reported as too long. A
    // size of 16 passes the argument check and then fails because one byte needs 77.
    EXPECT_EQ(EncodeLoginRequest(key, nullptr, 200000, "a"), kEncodeBadArgument);
    EXPECT_EQ(EncodeLoginRequest(key, out.data(), 15, ""), kEncodeBadArgument);
    EXPECT_EQ(EncodeLoginRequest(key, out.data(), -1, ""), kEncodeBadArgument);
    EXPECT_EQ(EncodeLoginRequest(key, out.data(), 15, tooLong), kEncodeBadArgument);
    EXPECT_EQ(EncodeLoginRequest(key, out.data(), 200000, tooLong), kEncodeTooLong);
    EXPECT_EQ(EncodeLoginRequest(key, out.data(), 16, "a"), kEncodeOutputTooSmall);
    // One comparison at the end covers all the refusals above, since they share the buffer.
    EXPECT_EQ(out, untouched);
    // The longest request needs 13 + 2 * 65568 = 131149 bytes, so this buffer has room and only
    // the length limit is tested.
    EXPECT_GT(EncodeLoginRequest(key, out.data(), 200000, longest), 0);
}

TEST(LoginEncoding, MissingKeystreamGivesMinusFourAndNoText) {
    // A library context holding only the null provider has no digests at all.
    OSSL_LIB_CTX* empty = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* null = OSSL_PROVIDER_load(empty, "null");
    ASSERT_NE(null, nullptr);
    {
        // The inner block makes this object go out of scope before the provider is unloaded and
        // the library context it was built on is freed.
        LoginEncodingDigests none(empty);
        EXPECT_EQ(none.Get(kMd5), nullptr);
        LoginEncodingFixedText fixedText = ShippedFixedText();
        for (LoginEncodingForm form : {kMd5, kSha3}) {
            std::vector<unsigned char> out(100, 0xAA);
            LoginEncodingKey key{form, &none, "salt", 0x42, &fixedText};
            EXPECT_EQ(EncodeLoginRequest(key, out.data(), 100, "a=b"), kEncodeNoKeystream);
            // Unlike the argument and size refusals, a missing keystream does touch the buffer: it
            // is left as an empty string, so a caller that ignores the code finds no partly
            // encoded request.
            EXPECT_EQ(out[0], '\0');
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())).find("enc="), std::string::npos);
            key.digests = &LoginEncodingDigests::Process();
            // With working digests again, the missing fixed text alone must lead to the same code.
            key.fixedText = nullptr;
            EXPECT_EQ(EncodeLoginRequest(key, out.data(), 100, "a=b"), kEncodeNoKeystream);
        }
    }
    OSSL_PROVIDER_unload(null);
    OSSL_LIB_CTX_free(empty);
}

TEST(LoginEncoding, StopsAtTheFirstNulOfTheRequest) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    int result = 0;
    // The explicit count keeps the characters after the NUL in the string. Encoding all 30 bytes
    // would take two blocks and return 77, so the 45 below shows that the length was taken up to
    // the NUL.
    std::string request("abc\0efghijklmnopqrstuvwxyz0123", 30);
    std::string text = Encode(kMd5, "s", 0x10, fixedText, request, &result);
    // Length, three data bytes, then padding to the end of the first block: 12 + 4 + 6 + 22 + 1.
    EXPECT_EQ(result, 45);
    EXPECT_EQ(text.substr(22), std::string(22, '0'));
}

// Encodes and reads back with the same salt and fixed text, using a fixed nonce so that the header
// can be compared too. The assertions leave only this helper; the calling loop continues with its
// next length.
void ExpectRoundTrip(LoginEncodingForm form, const std::string& request,
                     const LoginEncodingFixedText& fixedText) {
    const char* salt = "9d1c0e77a2";
    int result = 0;
    std::string text = Encode(form, salt, 0x5a5a5a, fixedText, request, &result);
    ASSERT_EQ(static_cast<size_t>(result), EncodedLoginRequestSize(form, request.size())) << request.size();
    DecodedLoginRequest decoded;
    DecodeStatus status = DecodeLoginRequest(text, salt, fixedText, decoded);
    ASSERT_EQ(status, DecodeStatus::Ok) << DecodeStatusName(status) << " at length " << request.size();
    EXPECT_EQ(decoded.sha3, form == kSha3);
    EXPECT_EQ(decoded.nonceText, std::string(form == kSha3 ? "01" : "00") + "5a5a5a");
    EXPECT_EQ(decoded.declaredLength, request.size());
    // Compared as a bool so that a failure does not print up to 65535 random bytes.
    EXPECT_TRUE(decoded.request == request) << "request of length " << request.size() << " differs";
}

// Zero is left out because the encoder stops at the first NUL, which would make the declared
// length differ from the one requested. The generator is taken by reference so that successive
// calls give different bytes.
std::string RandomRequest(std::mt19937& random, size_t length) {
    std::uniform_int_distribution<int> byte(1, 255);
    std::string request(length, '\0');
    for (char& c : request) c = static_cast<char>(byte(random));
    return request;
}

TEST(LoginEncoding, RoundTripsEveryShortLength) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    std::mt19937 random(11);
    for (LoginEncodingForm form : {kMd5, kSha3}) {
        for (size_t length = 0; length <= 300; ++length)
            ExpectRoundTrip(form, RandomRequest(random, length), fixedText);
    }
}

TEST(LoginEncoding, RoundTripsAtBlockBoundaries) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    std::mt19937 random(12);
    for (LoginEncodingForm form : {kMd5, kSha3}) {
        size_t block = LoginEncodingBlockSize(form);
        for (size_t end = block; end <= 65537; end *= 2) {
            // Two length bytes come before the data, so end - 2 fills the last block exactly, end
            // - 3 leaves one byte of padding and end - 1 spills into a new block. For a 16-byte
            // block the first round tries 13, 14 and 15.
            for (size_t length : {end - 3, end - 2, end - 1}) {
                if (length <= kLoginRequestMaxLength)
                    ExpectRoundTrip(form, RandomRequest(random, length), fixedText);
            }
        }
        ExpectRoundTrip(form, RandomRequest(random, kLoginRequestMaxLength), fixedText);
    }
}

TEST(LoginEncoding, RoundTripsRandomLengths) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    std::mt19937 random(13);
    // Both ends are included, so an empty request and one of the greatest length can both be
    // drawn.
    std::uniform_int_distribution<size_t> length(0, kLoginRequestMaxLength);
    for (int i = 0; i < 200; ++i) {
        LoginEncodingForm form = i % 2 == 0 ? kMd5 : kSha3;
        ExpectRoundTrip(form, RandomRequest(random, length(random)), fixedText);
    }
}

TEST(LoginEncoding, ReaderRefusesDamagedText) {
    LoginEncodingFixedText fixedText = ShippedFixedText();
    std::string good = Encode(kMd5, "salt", 0x123, fixedText, "a=b&c");
    struct Damage {
        std::string text;
        DecodeStatus status;
    };
    // The request and its length take 7 of the 16 bytes, so the last hex digit belongs to the zero
    // padding and changing it damages nothing else.
    std::string badPadding = good;
    badPadding.back() = '1';
    // Each text breaks one rule: the prefix, the form digits, a length of whole blocks (one byte
    // short, then one byte over), zero padding, and hex digits only.
    const Damage cases[] = {
        {"user=a", DecodeStatus::NotEncoded},
        {"enc=02" + good.substr(6), DecodeStatus::UnknownVersion},
        {good.substr(0, good.size() - 2), DecodeStatus::WrongLength},
        {good + "00", DecodeStatus::WrongLength},
        {badPadding, DecodeStatus::BadPadding},
        {"enc=00zz", DecodeStatus::BadHex},
    };
    for (const Damage& d : cases) {
        DecodedLoginRequest decoded;
        EXPECT_EQ(DecodeLoginRequest(d.text, "salt", fixedText, decoded), d.status) << d.text;
    }
    DecodedLoginRequest decoded;
    // With another salt the length decodes to an unpredictable value, so the reader may refuse or
    // may return other bytes. Either is accepted; only getting the original request back counts as
    // a failure.
    bool read = DecodeLoginRequest(good, "other salt", fixedText, decoded) == DecodeStatus::Ok;
    EXPECT_FALSE(read && decoded.request == "a=b&c") << "another salt must not give the request back";
}

}  // namespace
}  // namespace tessolink::session
