// The login-request encoders after the library's real start-up, for each position of the two FIPS
// switches. The cryptographic set-up runs at load and changes process-wide provider state for good, so
// each position gets a fresh child process (this program again) that loads the library with the switches
// the parent set in the shared root, then encodes with both forms and reads the result back as the
// gateway does.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/tessolink/config/crypto_setup.h"
#include "common/tessolink/runtime/startup.h"
#include "common/tessolink/session/login_encoding.h"
#include "common/tessolink/session/sslvpn_info_xml.h"
#include "platform/suite/kccryptdll/test_control.h"
#include "platform/suite/utilsdll/test_control.h"
#include "tests/crypto/child_process.h"
#include "tests/peers/login_encoding/login_encoding_decoder.h"

namespace {

using peers::login_encoding::DecodedLoginRequest;
using peers::login_encoding::DecodeLoginRequest;
using peers::login_encoding::DecodeStatus;
using peers::login_encoding::DecodeStatusName;
using tessolink::session::EncodedLoginRequestSize;
using tessolink::session::LoginEncodingForm;

constexpr const char* kPositionVariable = "TESSOLINK_LOGIN_ENCODING_SWITCH_POSITION";
constexpr const char* kSalt = "7e21c9a04b";

// The set-up the start-up made must be the one the position asks for; otherwise the child would prove
// nothing about that position.
void ExpectSetUpOf(const std::string& position) {
    const tessolink::config::CryptoSetupState state = tessolink::config::CurrentCryptoSetupState();
    if (position == "suite_off") {
        EXPECT_FALSE(state.legacyLoaded);
        EXPECT_FALSE(state.fipsContextMade);
    } else if (position == "crypt_off") {
        EXPECT_TRUE(state.legacyLoaded);
        EXPECT_FALSE(state.fipsContextMade);
    } else if (position == "both_on") {
        EXPECT_FALSE(state.legacyLoaded);
        EXPECT_TRUE(state.fipsContextMade);
    } else {
        FAIL() << "unknown position " << position;
    }
}

// A request of `length` bytes that varies from byte to byte, so a wrong keystream byte cannot hide.
std::string RequestOf(size_t length) {
    const std::string head = "ajax=1&username=alice&realm=&credential=";
    std::string request = head.substr(0, std::min(length, head.size()));
    for (size_t i = request.size(); i < length; ++i) request.push_back(static_cast<char>('!' + (i * 7) % 90));
    return request;
}

void ExpectRoundTrip(CSslvpnInfoXml& info, LoginEncodingForm form, size_t length) {
    const bool sha3 = form == LoginEncodingForm::Sha3_256;
    SCOPED_TRACE(testing::Message() << (sha3 ? "EncodeReqEx" : "EncodeReq") << ", length " << length);
    const std::string request = RequestOf(length);
    const size_t total = EncodedLoginRequestSize(form, length);
    std::vector<unsigned char> out(total, 0xAA);  // exactly T: the encoder must need no more
    const int outSize = static_cast<int>(total);
    const int written =
        sha3 ? info.EncodeReqEx(out.data(), outSize, request) : info.EncodeReq(out.data(), outSize, request);
    ASSERT_EQ(written, outSize);
    ASSERT_EQ(out[total - 1], '\0');
    const std::string text(reinterpret_cast<const char*>(out.data()), total - 1);
    DecodedLoginRequest decoded;
    const DecodeStatus status = DecodeLoginRequest(text, kSalt, decoded);
    ASSERT_EQ(status, DecodeStatus::Ok) << DecodeStatusName(status);
    EXPECT_EQ(decoded.sha3, sha3);
    EXPECT_EQ(decoded.declaredLength, length);
    EXPECT_EQ(decoded.request, request);
}

TEST(LoginEncodingSwitchMatrixChild, RoundTripsAfterTheStartUp) {
    const std::string position = cryptotest::ChildValue(kPositionVariable);
    if (position.empty()) GTEST_SKIP() << "runs only as the child of LoginEncodingSwitchMatrix tests";
    ASSERT_TRUE(tessolink::startup::IsLoaded());
    ExpectSetUpOf(position);

    CSslvpnInfoXml info;
    const std::string reply = std::string("<info><api salt=\"") + kSalt + "\" f=\"2004\"/></info>";
    ASSERT_EQ(info.ParseXml(reply.c_str()), CSslvpnInfoXml::kParseOk);
    ASSERT_TRUE(info.IsEnabled());
    // Empty, within one block, at and across the block boundaries of both digests, and the longest.
    constexpr size_t kLengths[] = {0, 5, 14, 15, 30, 31, 62, 63, 300, 65535};
    for (size_t length : kLengths) {
        ExpectRoundTrip(info, LoginEncodingForm::Md5, length);
        ExpectRoundTrip(info, LoginEncodingForm::Sha3_256, length);
    }
}

struct Position {
    const char* name;
    bool suiteFips;
    bool cryptFips;
};

// Names the position in test output instead of dumping the object's bytes.
void PrintTo(const Position& position, std::ostream* os) { *os << position.name; }

class LoginEncodingSwitchMatrix : public testing::TestWithParam<Position> {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin::utilsdll::SetSwitch(standin::utilsdll::Switch::FipsMode, GetParam().suiteFips));
        ASSERT_TRUE(standin::kccryptdll::SetFipsMode(GetParam().cryptFips));
    }
};

TEST_P(LoginEncodingSwitchMatrix, EncodersRoundTripAfterTheStartUp) {
    const cryptotest::ChildResult child = cryptotest::RunChildTest(
        "LoginEncodingSwitchMatrixChild.RoundTripsAfterTheStartUp", {{kPositionVariable, GetParam().name}});
    EXPECT_TRUE(child.Passed()) << child.output;
}

// The keystream itself, not only its agreement with the gateway's reader: the vectors made with an
// independent tool still come out under the set-up.
TEST_P(LoginEncodingSwitchMatrix, IndependentVectorsHoldAfterTheStartUp) {
    const cryptotest::ChildResult child = cryptotest::RunChildTest("LoginEncoding.MatchesIndependentVectors");
    EXPECT_TRUE(child.Passed()) << child.output;
}

// The suite's switch off (the crypt library's switch then does not matter), the suite's on with the crypt
// library's off, and both on.
const Position kPositions[] = {{"suite_off", false, true}, {"crypt_off", true, false}, {"both_on", true, true}};

INSTANTIATE_TEST_SUITE_P(Switches, LoginEncodingSwitchMatrix, testing::ValuesIn(kPositions),
                         [](const testing::TestParamInfo<Position>& param) { return std::string(param.param.name); });

}  // namespace
