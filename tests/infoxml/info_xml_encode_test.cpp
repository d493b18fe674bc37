// EncodeReq and EncodeReqEx as the login uses them: the fixed text from the shared setting under the
// stand-in root, the nonce from the stand-in clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/tessolink/runtime/startup.h"
#include "common/tessolink/session/login_encoding_fixed_text.h"
#include "common/tessolink/session/login_encoding_nonce.h"
#include "common/tessolink/session/sslvpn_info_xml.h"
#include "platform/mfc/secure_string.h"
#include "platform/win32/clock.h"
#include "platform/win32/root.h"
#include "platform/win32/system_time.h"
#include "platform/win32/unicode.h"
#include "tests/infoxml/logged_text.h"
#include "tests/peers/login_encoding/login_encoding_decoder.h"
#include "tests/support/test_environment.h"

namespace tessolink::session {
namespace {

using peers::login_encoding::DecodedLoginRequest;
using peers::login_encoding::DecodeLoginRequest;
using peers::login_encoding::DecodeStatus;

// Sets the salt through ParseXml, the same way a received document would. The salt must need no
// XML escaping, since it is pasted into the attribute as it is.
CSslvpnInfoXml InfoWithSalt(const char* salt) {
    CSslvpnInfoXml info;
    std::string xml = std::string("<info><api salt=\"") + salt + "\"/></info>";
    EXPECT_EQ(info.ParseXml(xml.c_str()), 0);
    return info;
}

// Gives the encoded text, or an empty string when the encoder returns zero or an error code. A
// positive result counts the terminator too, hence the written - 1. Callers that need the code
// itself pass result.
std::string EncodeWith(CSslvpnInfoXml& info, bool sha3, const std::string& request, int* result = nullptr) {
    std::vector<unsigned char> out(1024, 0xAA);
    int written =
        sha3 ? info.EncodeReqEx(out.data(), 1024, request) : info.EncodeReq(out.data(), 1024, request);
    if (result != nullptr) *result = written;
    return written > 0 ? std::string(reinterpret_cast<char*>(out.data()), written - 1) : std::string();
}

std::string SettingFile() { return testenv::PreparedHostPath(LoginEncodingFixedTextPath()); }

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// an encoder reads them. Binary mode keeps the length exact.
void WriteSetting(const std::string& bytes) { std::ofstream(SettingFile(), std::ios::binary) << bytes; }

TEST(InfoXmlEncode, FirstUseCreatesTheSettingFromTheShippedDefault) {
    std::string path = SettingFile();
    struct stat info {};
    ASSERT_NE(stat(path.c_str(), &info), 0) << "a fresh root has no setting yet";
    CSslvpnInfoXml xml = InfoWithSalt("c0ffee");
    int result = 0;
    std::string text = EncodeWith(xml, false, "username=alice", &result);
    // The text is 44 characters and its terminator: 4 leading characters, 8 for the nonce field
    // and 32 for one block holding the 14-byte request and its length.
    EXPECT_EQ(result, 45);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may write, all
    // others only read.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    LoginEncodingFixedText shipped{};
    ASSERT_TRUE(LoginEncodingFixedTextDefault(shipped));
    EXPECT_EQ(testenv::ReadFile(path), std::string(shipped.begin(), shipped.end()));
    // No temporary file is left beside it.
    for (const std::string& file : testenv::ListFiles(path.substr(0, path.rfind('/'))))
        EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;

    DecodedLoginRequest decoded;
    // Without an explicit fixed text the decoder uses the setting, so this also shows that the
    // file just created works for both sides.
    ASSERT_EQ(DecodeLoginRequest(text, "c0ffee", decoded), DecodeStatus::Ok);
    EXPECT_EQ(decoded.request, "username=alice");
}

// Hosts call the encoders with the exported signatures; the view forms give the same text.
TEST(InfoXmlEncode, TheExportedSignaturesTakeAStdStringAndMatchTheViewForms) {
    using Encoder = int (CSslvpnInfoXml::*)(unsigned char*, int, const std::string&);
    using ViewEncoder = int (CSslvpnInfoXml::*)(unsigned char*, int, std::string_view);
    // Binding to these exact pointer types turns a changed signature into a compile error, and it
    // picks the std::string form explicitly.
    const std::pair<Encoder, ViewEncoder> forms[] = {{&CSslvpnInfoXml::EncodeReq, &CSslvpnInfoXml::EncodeReqView},
                                                     {&CSslvpnInfoXml::EncodeReqEx, &CSslvpnInfoXml::EncodeReqExView}};
    CSslvpnInfoXml xml = InfoWithSalt("c0ffee");
    const std::string request = "username=alice&realm=";
    for (const auto& [encoder, viewEncoder] : forms) {
        std::vector<unsigned char> out(200, 0);
        std::vector<unsigned char> viewOut(200, 0);
        const int written = (xml.*encoder)(out.data(), 200, request);
        ASSERT_GT(written, 0);
        // Only length and decoded request are compared. Each call computes its own nonce from the
        // clock, so the two texts may differ byte by byte.
        ASSERT_EQ((xml.*viewEncoder)(viewOut.data(), 200, request), written);
        DecodedLoginRequest decoded, viewDecoded;
        ASSERT_EQ(DecodeLoginRequest(std::string_view(reinterpret_cast<char*>(out.data()), written - 1), "c0ffee",
                                     decoded),
                  DecodeStatus::Ok);
        ASSERT_EQ(DecodeLoginRequest(std::string_view(reinterpret_cast<char*>(viewOut.data()), written - 1), "c0ffee",
                                     viewDecoded),
                  DecodeStatus::Ok);
        EXPECT_EQ(decoded.request, request);
        EXPECT_EQ(viewDecoded.request, request);
    }
}

TEST(InfoXmlEncode, TakesALoginBodyKeptInAWipingString) {
    CSslvpnInfoXml xml = InfoWithSalt("c0ffee");
    SecureString body("username=alice&credential=secret");
    std::vector<unsigned char> out(200, 0);
    // The view form reads the body where it lies. The std::string form would need a copy that is
    // not wiped.
    int written = xml.EncodeReqExView(out.data(), 200, body);
    // The count adds up as 12 leading characters, two 32-byte blocks at two characters a byte
    // (128), and the terminator.
    ASSERT_EQ(written, 141) << "32 bytes and the length need two SHA3 blocks";
    DecodedLoginRequest decoded;
    ASSERT_EQ(DecodeLoginRequest(std::string_view(reinterpret_cast<char*>(out.data()), written - 1), "c0ffee",
                                 decoded),
              DecodeStatus::Ok);
    EXPECT_EQ(decoded.request, "username=alice&credential=secret");
    EXPECT_EQ(infoxml_test::LoggedText().find("secret"), std::string::npos) << "the body is never logged";
}

TEST(InfoXmlEncode, AnInstalledSettingIsWhatBothSidesUse) {
    const std::string installed = "an installed text of 35 bytes......";
    // The setting must hold exactly 35 bytes, so an edit to the text above is caught here and not
    // as an encoder error later.
    ASSERT_EQ(installed.size(), 35u);
    WriteSetting(installed);
    CSslvpnInfoXml xml = InfoWithSalt("salt");
    std::string text = EncodeWith(xml, true, "a=b&c");
    LoginEncodingFixedText shipped{};
    ASSERT_TRUE(LoginEncodingFixedTextDefault(shipped));
    DecodedLoginRequest decoded;
    // Decoding with the wrong fixed text might still report Ok by chance, so only Ok together with
    // the right request counts as having read it.
    bool readWithDefault = DecodeLoginRequest(text, "salt", shipped, decoded) == DecodeStatus::Ok;
    EXPECT_FALSE(readWithDefault && decoded.request == "a=b&c")
        << "the installed setting, not the default, was used";
    ASSERT_EQ(DecodeLoginRequest(text, "salt", decoded), DecodeStatus::Ok);
    EXPECT_EQ(decoded.request, "a=b&c");
}

TEST(InfoXmlEncode, AMalformedSettingGivesMinusFour) {
    WriteSetting("thirty-four bytes, one too short..");
    CSslvpnInfoXml xml = InfoWithSalt("salt");
    // Filling with 0xAA makes the zero checked below evidence that the failing encoder wrote an
    // empty string.
    std::vector<unsigned char> out(100, 0xAA);
    EXPECT_EQ(xml.EncodeReq(out.data(), 100, "a=b"), -4);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(xml.EncodeReqEx(out.data(), 100, "a=b"), -4);
    EXPECT_NE(infoxml_test::LoggedText().find("login request not encoded: " + standin::Utf16ToUtf8(LoginEncodingFixedTextPath()) +
                                              " does not hold exactly 35 bytes"),
              std::string::npos);
    // The argument checks still come first.
    EXPECT_EQ(xml.EncodeReq(out.data(), 15, "a=b"), -1);
    // The smallest text needs 45 bytes with its terminator, so 44 is one short. The result is -3
    // and not -4, although the setting is still malformed.
    EXPECT_EQ(xml.EncodeReq(out.data(), 44, "a=b"), -3);
}

TEST(InfoXmlEncode, NonceFollowsTheClockAndTheLoadSeed) {
    EXPECT_EQ(startup::Table()[static_cast<int>(startup::Slot::LoginRequestSeed)].init, &InitEncodeNonceSeed);
    // In manual mode the tick count moves only through Advance, so the value read here and the one
    // read inside the encoder are the same.
    standin::clock::SetMode(standin::clock::Mode::Manual);
    uint32_t seed = EncodeNonceSeed();
    // A second XOR with the constant takes it out again and leaves the tick count taken at load,
    // which cannot be later than now.
    EXPECT_LE(seed ^ kEncodeNonceSeedConstant, GetTickCount()) << "the seed is a tick count from the load";
    InitEncodeNonceSeed();
    EXPECT_EQ(EncodeNonceSeed(), seed) << "the seed is set once";

    CSslvpnInfoXml xml = InfoWithSalt("salt");
    for (int step = 0; step < 3; ++step) {
        // The product wraps at 32 bits by design of unsigned arithmetic, and the last mask keeps
        // 24 bits, which is exactly six hex digits.
        uint32_t expected = ((GetTickCount() * seed) ^ kEncodeNonceMask) & 0xFFFFFF;
        char digits[7];
        std::snprintf(digits, sizeof digits, "%06x", expected);
        // The nonce field starts after four characters. Its first two digits tell the encoders
        // apart, 00 for EncodeReq and 01 for EncodeReqEx, while the other six are equal because
        // the clock stands still between the calls.
        EXPECT_EQ(EncodeWith(xml, false, "x").substr(4, 8), std::string("00") + digits);
        EXPECT_EQ(EncodeWith(xml, true, "x").substr(4, 8), std::string("01") + digits);
        // Moving the clock by 1234 ms gives the next round another tick count, so a nonce computed
        // once and kept would not match.
        standin::clock::Advance(1234);
    }
}

}  // namespace
}  // namespace tessolink::session
