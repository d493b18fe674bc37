// The File check against files on the mapped drives and the facts' version table.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/host_check_policy.h"
#include "platform/win32/environment.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/hostcheck/policy_fixture.h"

namespace {

using namespace tessolink::hostcheck;

// MD5 of the one-byte file "x" that MakeFile writes.
constexpr const char* kDigestOfX = "9dd4e461268c8034f5c8564e155c67a6";

// Both arguments are pasted in unescaped, so extra must be complete attributes and target must
// hold no character that XML reserves.
std::string FilePolicy(const std::string& target, const std::string& extra) {
    return "<Policy Id=\"f\" Type=\"File\" Target=\"" + target + "\" " + extra + "/>";
}

// Provides two files of which only notepad.exe has a version entry, so readme.txt serves as the
// file whose version cannot be read.
class FileCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\notepad.exe"));
        ASSERT_TRUE(hostchecktest::MakeFile("C:\\Tools\\readme.txt"));
        // The key is in lower case while the policies write "C:\Windows", so the lookup must not
        // depend on case. The doubled backslashes are JSON escapes inside the raw string.
        hostchecktest::WriteMachineProfile(R"({"fileVersions": {"c:\\windows\\notepad.exe": "10.0.19041.1"}})");
    }
};

TEST_F(FileCheck, RequiredAndDeniedForEachOutcomeOfTheTests) {
    // The list is split at the semicolon: "0123" matches nothing, and the second entry matches
    // although it is in upper case and kDigestOfX is in lower case.
    const std::string listed = std::string("Checksums=\"0123;") + "9DD4E461268C8034F5C8564E155C67A6\"";
    struct Case {
        const char* target;
        std::string extra;
        bool passed;
        HostCheckErrorBits bits;
    };
    // Required passes when the file exists and meets every test given; Denied passes when it is
    // absent or a test proves it a different file. The bits do not decide the outcome alone: a
    // Denied file that is found fails with 0, and one with another digest passes with
    // kBitDigestNotListed set. Version is a minimum, so 10.0.19041.1 meets "10.0.19041" but not
    // "10.0.19041.2".
    const Case cases[] = {
        {"", "", true, 0},
        {"C:\\Absent.exe", "", false, kBitAbsentOrDenied},
        {"C:\\Absent.exe", "CheckType=\"denied\"", true, 0},
        {"C:\\Windows\\notepad.exe", "", true, 0},
        {"C:\\Windows\\notepad.exe", "CheckType=\"Denied\"", false, 0},
        {"%SystemRoot%\\notepad.exe", listed, true, 0},
        {"C:\\Windows\\notepad.exe", "Checksums=\"00000000000000000000000000000000\"", false, kBitDigestNotListed},
        {"C:\\Windows\\notepad.exe", "Checksums=\"0000\" CheckType=\"Denied\"", true, kBitDigestNotListed},
        {"C:\\Windows\\notepad.exe", "Version=\"10.0.19041\"", true, 0},
        {"C:\\Windows\\notepad.exe", "Version=\"10.0.19041.2\"", false, kBitVersionLower},
        {"C:\\Windows\\notepad.exe", "Version=\"11\" CheckType=\"Denied\"", true, kBitVersionLower},
        {"C:\\Windows\\notepad.exe", listed + " Version=\"10\" CheckType=\"Denied\"", false, 0},
        {"C:\\Tools\\readme.txt", "Version=\"1.0\"", false, kBitVersionUnreadable},
        // A Denied file whose version cannot be read is not let through unexamined...
        {"C:\\Tools\\readme.txt", "Version=\"1.0\" CheckType=\"Denied\"", false, kBitVersionUnreadable},
        // ...but a digest that proves it another file still does.
        {"C:\\Tools\\readme.txt", "Version=\"1.0\" Checksums=\"00\" CheckType=\"Denied\"", true,
         kBitVersionUnreadable | kBitDigestNotListed},
        {"C:\\Tools\\readme.txt", std::string("Version=\"1.0\" Checksums=\"") + kDigestOfX + "\"", false,
         kBitVersionUnreadable},
    };
    for (const Case& c : cases) {
        const auto outcome = hostchecktest::Check(FilePolicy(c.target, c.extra));
        EXPECT_EQ(outcome.passed, c.passed) << c.target << " " << c.extra;
        // Check fills the bits with 0xDEADBEEF beforehand, so an expected 0 also proves that
        // DoCheck wrote them.
        EXPECT_EQ(outcome.bits, c.bits) << c.target << " " << c.extra;
    }
}

TEST_F(FileCheck, OnlyLocalDrivePathsAreLookedAt) {
    // The variable hides a share name, so the path has to be judged after expansion and not as
    // written in the policy.
    ASSERT_TRUE(SetEnvironmentVariableA("HcShare", "\\\\fileserver\\share"));
    // Shares, device paths, and paths lacking a drive or a root all count as absent: Required
    // fails and Denied passes, even where the name would lead to the existing notepad.exe.
    const char* notLocal[] = {
        "\\\\fileserver\\share\\notepad.exe", "%HcShare%\\notepad.exe", "\\\\.\\C:\\Windows\\notepad.exe",
        "\\\\?\\C:\\Windows\\notepad.exe",    "\\Windows\\notepad.exe", "Windows\\notepad.exe",
        "C:Windows\\notepad.exe",
    };
    for (const char* target : notLocal) {
        auto outcome = hostchecktest::Check(FilePolicy(target, ""));
        EXPECT_FALSE(outcome.passed) << target;
        EXPECT_EQ(outcome.bits, kBitAbsentOrDenied) << target;
        outcome = hostchecktest::Check(FilePolicy(target, "CheckType=\"Denied\""));
        EXPECT_TRUE(outcome.passed) << target;
        EXPECT_EQ(outcome.bits, 0u) << target;
    }
    // Forward slashes and a lower-case drive letter still make a local drive path.
    EXPECT_TRUE(hostchecktest::Check(FilePolicy("c:/Windows/notepad.exe", "")).passed);
}

TEST_F(FileCheck, ATargetThatDoesNotFitAfterExpansionFails) {
    // The expanded path has 3 + 250 + 12 = 265 characters, more than the 260 of MAX_PATH.
    ASSERT_TRUE(SetEnvironmentVariableA("HcLong", std::string(250, 'd').c_str()));
    // Denied has to fail as well: a path that could not be expanded must not count as an absent
    // file.
    for (const char* checkType : {"Required", "Denied"}) {
        const auto outcome =
            hostchecktest::Check(FilePolicy("C:\\%HcLong%\\notepad.exe", std::string("CheckType=\"") + checkType + "\""));
        EXPECT_FALSE(outcome.passed) << checkType;
        EXPECT_EQ(outcome.bits, kBitExpandFailed) << checkType;
    }
}

TEST(ComputeFileMd5, DigestsInBlocksAndErrors) {
    // Two whole blocks and a part, so the block loop and the short last read both count.
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Data\\big.bin", std::string(2 * 32768 + 5, 'a')));
    // A file of exactly one block ends on the block boundary, with no partial read to follow.
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Data\\block.bin", std::string(32768, 'a')));
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Data\\empty.bin", ""));
    // An MD5 digest takes 32 hexadecimal digits and a terminating zero.
    char out[33] = {};
    ASSERT_EQ(ComputeFileMd5("C:\\Data\\big.bin", out, false), 0);
    EXPECT_STREQ(out, "b8a1d72a77ecaf172fa9d85a419f4471");
    ASSERT_EQ(ComputeFileMd5("C:\\Data\\block.bin", out, false), 0);
    EXPECT_STREQ(out, "7515e2ca2f78be0c2437f3fb674412c6");
    ASSERT_EQ(ComputeFileMd5("C:\\Data\\empty.bin", out, false), 0);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ComputeFileMd5(nullptr, out, false), -1);
    EXPECT_EQ(ComputeFileMd5("C:\\Data\\big.bin", nullptr, false), -1);
    EXPECT_EQ(ComputeFileMd5("C:\\Data\\absent.bin", out, false), -2);
    // A folder gives the same -2 as an absent file, while null arguments give -1.
    EXPECT_EQ(ComputeFileMd5("C:\\Data", out, false), -2);
}

}  // namespace
