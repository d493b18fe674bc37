// The crypt library stand-in: its FIPS switch is a setting shared through the root, its random source
// is the kernel's, and the test hooks make either call fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/suite/kccryptdll/kccryptdll.h"
#include "platform/suite/kccryptdll/test_control.h"
#include "platform/win32/root.h"

namespace {

using namespace standin::kccryptdll;

class KccCryptDll : public testing::Test {
protected:
    void TearDown() override {
        FailFipsQuery(false);
        FailRandomBytes(false);
    }
};

TEST_F(KccCryptDll, FipsSwitchFollowsTheSetting) {
    EXPECT_EQ(KccFipsIsFipsModeEnabled(), 0) << "a switch never set is off";
    ASSERT_TRUE(SetFipsMode(true));
    EXPECT_EQ(KccFipsIsFipsModeEnabled(), 1);
    ASSERT_TRUE(SetFipsMode(false));
    EXPECT_EQ(KccFipsIsFipsModeEnabled(), 0);
}

TEST_F(KccCryptDll, FipsSwitchOnlyOnForExactlyOne) {
    struct Case {
        const char* text;
        int expected;
    };
    for (const Case& c : {Case{"1", 1}, Case{"0", 0}, Case{"", 0}, Case{"10", 0}, Case{"yes", 0}}) {
        // Writes the setting's file directly, because SetFipsMode cannot produce such texts. "10"
        // shows that the whole text counts, not its first character.
        std::ofstream(standin::RootPath("suite/kccryptdll/fips_mode", true), std::ios::trunc) << c.text;
        EXPECT_EQ(KccFipsIsFipsModeEnabled(), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(KccCryptDll, FailedFipsQueryIsNegative) {
    FailFipsQuery(true);
    // Negative keeps a failed query apart from off, which is 0.
    EXPECT_EQ(KccFipsIsFipsModeEnabled(), -1);
    FailFipsQuery(false);
    EXPECT_EQ(KccFipsIsFipsModeEnabled(), 0);
}

TEST_F(KccCryptDll, RandomBytesFillTheWholeBuffer) {
    std::vector<unsigned char> first(4096, 0);
    std::vector<unsigned char> second(4096, 0);
    // Success is 0, not the number of bytes.
    ASSERT_EQ(KccGetRandomBytes(first.data(), 4096), 0);
    ASSERT_EQ(KccGetRandomBytes(second.data(), 4096), 0);
    EXPECT_NE(first, second);
    // No 64-byte run left at zero: the whole buffer was written.
    for (size_t offset = 0; offset + 64 <= first.size(); offset += 64) {
        // A block of 64 random bytes is all zero with a chance of 1 in 2^512, so a hit means
        // unwritten memory.
        EXPECT_FALSE(std::all_of(first.begin() + offset, first.begin() + offset + 64, [](unsigned char b) { return b == 0; }))
            << offset;
    }
    EXPECT_EQ(KccGetRandomBytes(first.data(), 0), 0);
}

TEST_F(KccCryptDll, RandomBytesFailOnBadArgumentsAndOnRequest) {
    std::vector<unsigned char> buffer(16, 0xAB);
    EXPECT_LT(KccGetRandomBytes(nullptr, 16), 0);
    EXPECT_LT(KccGetRandomBytes(buffer.data(), -1), 0);
    // Compared as a difference, since earlier calls may already have been counted. A call that is
    // made to fail still counts, and leaves the buffer as it was.
    const int before = RandomBytesCalls();
    FailRandomBytes(true);
    EXPECT_LT(KccGetRandomBytes(buffer.data(), 16), 0);
    EXPECT_EQ(buffer, std::vector<unsigned char>(16, 0xAB));
    EXPECT_EQ(RandomBytesCalls(), before + 1);
}

}  // namespace
