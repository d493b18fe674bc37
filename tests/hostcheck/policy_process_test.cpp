// The Process check over simulated processes, the WOW64 branches with IsWow64 forced on, and how child
// policies condition their parent.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/wow64.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/hostcheck/policy_fixture.h"

namespace {

using namespace tessolink::hostcheck;
namespace control = standin::identity::control;

// Runs policy XML through hostchecktest::Check and compares the pass flag and the exact error
// bits, so a policy that fails for another reason than expected is caught too. Processes come from
// AddProcess, image files from MakeFile and file versions from the machine profile; a test sets
// these up before its first check. Two tests put whole policy trees through the check and through
// ReadPolicy. The Wow64Forced tests swap three function pointers for local functions and read the
// counters those keep, which shows whether redirection was switched off and put back.
constexpr const char* kDigestOfX = "9dd4e461268c8034f5c8564e155c67a6";

// A failed assertion here leaves this helper only: the calling test is marked as failed but runs
// on without the process.
void AddProcess(const std::string& name, const std::string& imagePath) {
    ASSERT_NE(control::AddProcess(name, imagePath, 1, standin::identity::ProcessSid()), 0u) << name;
}

// Both texts go into the XML unescaped, so target must not hold a quote and extra must be
// ready-made attributes, such as CheckType="Denied".
std::string ProcessPolicy(const std::string& target, const std::string& extra) {
    return "<Policy Id=\"p\" Type=\"Process\" Target=\"" + target + "\" " + extra + "/>";
}

// The bits and the pass flag are separate answers. A Denied policy with an unlisted digest passes
// and still reports kBitDigestNotListed, while a Denied policy whose version condition is met
// fails with bits 0. Callers therefore cannot derive one from the other.
TEST(ProcessCheck, RequiredAndDeniedForEachOutcome) {
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\Notepad.exe"));
    // The version check takes its number from this entry, whose key is the lower-case path,
    // although the file and the process are named with a capital N.
    hostchecktest::WriteMachineProfile(R"({"fileVersions": {"c:\\windows\\notepad.exe": "10.0.19041.1"}})");
    AddProcess("Notepad.exe", "C:\\Windows\\Notepad.exe");
    AddProcess("ghost.exe", "C:\\Gone\\ghost.exe");  // its image file is not there
    struct Case {
        const char* target;
        std::string extra;
        bool passed;
        HostCheckErrorBits bits;
    };
    // Version numbers compare part by part: against the file's 10.0.19041.1, a wanted 10.1 ties on
    // 10 and then loses on 0 < 1, hence kBitVersionLower. An empty Target passes without looking
    // for a process. The file made above has the digest kDigestOfX, so "ffff" stands for a digest
    // that does not match.
    const Case cases[] = {
        {"", "", true, 0},
        {"note*.exe", "", true, 0},
        {"note*.exe", "CheckType=\"Denied\"", false, kBitProcessState},
        {"absent.exe", "", false, kBitProcessState},
        {"absent.exe", "CheckType=\"Denied\"", true, 0},
        {"NOTEPAD.EXE", std::string("Checksums=\"") + kDigestOfX + "\"", true, 0},
        {"notepad.exe", "Checksums=\"ffff\"", false, kBitDigestNotListed},
        {"notepad.exe", "Checksums=\"ffff\" CheckType=\"Denied\"", true, kBitDigestNotListed},
        {"notepad.exe", "Version=\"10.0.19041.1\" CheckType=\"Denied\"", false, 0},
        {"notepad.exe", "Version=\"10.1\"", false, kBitVersionLower},
        {"ghost.exe", "Checksums=\"ffff\"", false, kBitNoDigest},
        // An image that cannot be examined no longer lets a Denied policy pass.
        {"ghost.exe", "Checksums=\"ffff\" CheckType=\"Denied\"", false, kBitNoDigest},
        {"ghost.exe", "Version=\"1\" CheckType=\"Denied\"", false, kBitVersionUnreadable},
    };
    for (const Case& c : cases) {
        const auto outcome = hostchecktest::Check(ProcessPolicy(c.target, c.extra));
        EXPECT_EQ(outcome.passed, c.passed) << c.target << " " << c.extra;
        EXPECT_EQ(outcome.bits, c.bits) << c.target << " " << c.extra;
    }
}

// Two processes share one name but differ in version, so a name match alone must not settle the
// result.
TEST(ProcessCheck, TheFirstProcessPassingBothTestsDecides) {
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Old\\agent.exe"));
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\New\\agent.exe"));
    hostchecktest::WriteMachineProfile(
        R"({"fileVersions": {"c:\\old\\agent.exe": "1.0.0.0", "c:\\new\\agent.exe": "2.5.0.0"}})");
    // The old version is added first, so the search has to go on past a process that fails the
    // version test.
    AddProcess("agent.exe", "C:\\Old\\agent.exe");
    AddProcess("agent.exe", "C:\\New\\agent.exe");
    EXPECT_TRUE(hostchecktest::Check(ProcessPolicy("agent.exe", "Version=\"2\"")).passed);
    const auto denied = hostchecktest::Check(ProcessPolicy("agent.exe", "Version=\"2\" CheckType=\"Denied\""));
    EXPECT_FALSE(denied.passed);
    const auto none = hostchecktest::Check(ProcessPolicy("agent.exe", "Version=\"3\""));
    EXPECT_FALSE(none.passed);
    EXPECT_EQ(none.bits, kBitVersionLower);  // the last examined process's bits
}

// With more matches than room, FindProcessesByName returns 0, as it does for no match, and only
// its count tells the two apart. A check that went by the return value alone would let the Denied
// policy pass here.
TEST(ProcessCheck, MoreMatchesThanRoomStillCountAsRunning) {
    // Twenty more than fit. No file is made at C:\w.exe, and none is needed, because these
    // policies name neither a checksum nor a version.
    for (int i = 0; i < kProcessRoom + 20; ++i) AddProcess("worker" + std::to_string(i) + ".exe", "C:\\w.exe");
    const auto denied = hostchecktest::Check(ProcessPolicy("worker*.exe", "CheckType=\"Denied\""));
    EXPECT_FALSE(denied.passed);
    EXPECT_EQ(denied.bits, kBitProcessState);
    EXPECT_TRUE(hostchecktest::Check(ProcessPolicy("worker*.exe", "")).passed);
}

// Children count only once their parent has passed by itself. A failing child fails the parent and
// hands up its own bits joined with kBitChildFailed, through more than one level: the absent
// process two levels down still shows kBitProcessState at the top.
TEST(PolicyTree, ChildrenConditionTheirParent) {
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\notepad.exe"));
    struct Case {
        const char* xml;
        bool passed;
        HostCheckErrorBits bits;
    };
    // An unknown, empty or wrongly cased type fails with bits 0, so zero bits alone do not mean a
    // pass. A Denied parent whose file is absent has passed, and its children are then judged as
    // usual.
    const Case cases[] = {
        {R"(<Policy Type="Service"/>)", true, 0},
        {R"(<Policy Type="Unknown"><Policy Type="Service"/></Policy>)", false, 0},
        {R"(<Policy Type=""/>)", false, 0},
        {R"(<Policy Type="file" Target="C:\Windows\notepad.exe"/>)", false, 0},  // types compare exactly
        {R"(<Policy Type="File" Target="C:\Absent" CheckType="Denied">
              <Policy Type="Service"/><Policy Type="File" Target="C:\Windows\notepad.exe"/></Policy>)", true, 0},
        {R"(<Policy Type="Service"><Policy Type="Service"/>
              <Policy Type="File" Target="C:\Absent"/><Policy Type="Unknown"/></Policy>)", false,
         kBitAbsentOrDenied | kBitChildFailed},
        {R"(<Policy Type="Service"><Policy Type="Service">
              <Policy Type="Process" Target="absent.exe"/></Policy></Policy>)", false,
         kBitProcessState | kBitChildFailed},
        // A failing parent does not look at its children.
        {R"(<Policy Type="File" Target="C:\Absent"><Policy Type="Unknown"/></Policy>)", false, kBitAbsentOrDenied},
        // A security type without a Target lets its children decide; with one, it needs its check.
        {R"(<Policy Type="Firewall"><Policy Type="Service"/></Policy>)", true, 0},
        {R"(<Policy Type="AntiVirus"><Policy Type="File" Target="C:\Absent"/></Policy>)", false,
         kBitAbsentOrDenied | kBitChildFailed},
        // (this machine has no Security Center to ask)
        {R"(<Policy Type="AntiSpyware" Target="*"><Policy Type="Service"/></Policy>)", false, kBitNoSecurityCenter},
    };
    for (const Case& c : cases) {
        const auto outcome = hostchecktest::Check(c.xml);
        EXPECT_EQ(outcome.passed, c.passed) << c.xml;
        EXPECT_EQ(outcome.bits, c.bits) << c.xml;
    }
}

TEST(PolicyTree, ReadKeepsAttributesAndLinksChildPoliciesOnly) {
    // The Policy inside Other must not appear anywhere in the tree: the element is skipped with
    // all it holds, and 1.1 links straight to 1.2.
    const auto policy = hostchecktest::ReadPolicy(
        R"(<Policy Id="1" Name="n" Type="File" Target="t" Version="" Checksums="AbCdEF-ü" CheckType="Denied">
             <Policy Id="1.1"/><Other Id="x"><Policy Id="hidden"/></Other><Policy Id="1.2"><Policy Id="1.2.1"/></Policy>
           </Policy>)");
    EXPECT_STREQ(policy->m_pszId, "1");
    EXPECT_STREQ(policy->m_pszName, "n");
    // Checksums are lower-cased while reading, and the multi-byte character comes through
    // unchanged.
    EXPECT_STREQ(policy->m_pszChecksums, "abcdef-ü");
    // This compares addresses, not texts; EXPECT_STREQ would also accept a separate empty string.
    EXPECT_EQ(policy->m_pszVersion, kEmptyPolicyText);  // an empty attribute is the shared empty text
    EXPECT_EQ(policy->m_pParent, nullptr);
    EXPECT_TRUE(policy->IsDenied());
    EXPECT_TRUE(policy->IsType("File"));
    EXPECT_FALSE(policy->IsType(nullptr));
    const CHostCheckPolicy* first = policy->m_pFirstChild;
    // Stops the test before the null pointer would be followed in the next lines.
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->m_pszId, "1.1");
    EXPECT_EQ(first->m_pPrev, nullptr);
    EXPECT_EQ(first->m_pParent, policy.get());
    const CHostCheckPolicy* second = first->m_pNext;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->m_pszId, "1.2");
    EXPECT_EQ(second->m_pPrev, first);
    EXPECT_EQ(second->m_pNext, nullptr);
    ASSERT_NE(second->m_pFirstChild, nullptr);
    EXPECT_STREQ(second->m_pFirstChild->m_pszId, "1.2.1");
    EXPECT_EQ(second->m_pFirstChild->m_pParent, second);
    // Without a CheckType attribute a policy counts as required.
    EXPECT_FALSE(second->IsDenied());
}

// A 32-bit process on 64-bit Windows, with redirection that can (or cannot) be switched off.
int g_disabled = 0;
// Compared with g_disabled to show that each successful switch-off was followed by a switch back.
int g_reverted = 0;
// Set to false to make Disable refuse, as when redirection cannot be switched off.
bool g_canDisable = true;
BOOL ForcedWow64(HANDLE, BOOL* wow64) {
    *wow64 = TRUE;
    return TRUE;
}
// The address of g_disabled serves as the cookie that Revert expects to get back. A refused call
// is not counted.
BOOL Disable(PVOID* old) {
    *old = &g_disabled;
    if (!g_canDisable) return FALSE;
    ++g_disabled;
    return TRUE;
}
BOOL Revert(PVOID old) {
    EXPECT_EQ(old, &g_disabled);
    ++g_reverted;
    return TRUE;
}

// SetUp sets the pointers only. The test that expects exact counts needs both counters at 0 and
// g_canDisable true when it starts.
class Wow64Forced : public ::testing::Test {
protected:
    void SetUp() override {
        g_pfnIsWow64Process = ForcedWow64;
        g_pfnWow64DisableWow64FsRedirection = Disable;
        g_pfnWow64RevertWow64FsRedirection = Revert;
    }
};

TEST_F(Wow64Forced, AFileNotFoundIsLookedForAgainWithoutRedirectionAndRedirectionComesBack) {
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\notepad.exe"));
    hostchecktest::WriteMachineProfile(R"({"fileVersions": {"c:\\windows\\notepad.exe": "10.0.0.0"}})");
    // The first look fails, redirection goes off for a second look and comes back on afterwards,
    // even though the file is still not found: one switch each way.
    auto outcome = hostchecktest::Check(R"(<Policy Type="File" Target="C:\Absent.exe"/>)");
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.bits, kBitAbsentOrDenied);
    EXPECT_EQ(g_disabled, 1);
    EXPECT_EQ(g_reverted, 1);

    // Found at once: the tests run with redirection on, nothing is switched.
    outcome = hostchecktest::Check(std::string(R"(<Policy Type="File" Target="C:\Windows\notepad.exe" Checksums=")") +
                                   kDigestOfX + R"(" Version="10"/>)");
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(g_disabled, 1);

    // Room for the 32 hex digits of an MD5 digest and the terminator.
    char out[33] = {};
    // The last argument asks for redirection to be off while reading, so the switch happens even
    // for a file that could be found without it.
    EXPECT_EQ(ComputeFileMd5("C:\\Windows\\notepad.exe", out, true), 0);
    EXPECT_EQ(g_disabled, 2);
    EXPECT_EQ(g_reverted, 2);
    g_canDisable = false;
    // When the switch is refused the digest fails with -2 instead of reading through redirection,
    // which could give another file's digest.
    EXPECT_EQ(ComputeFileMd5("C:\\Windows\\notepad.exe", out, true), -2);
    EXPECT_EQ(ComputeFileMd5("C:\\Windows\\notepad.exe", out, false), 0);
    // Still 2, because a switch-off that failed must not be followed by a revert.
    EXPECT_EQ(g_reverted, 2);
}

// The processes exist only as WMI instances, so the ordinary search misses them and the result
// comes from the WMI search.
TEST_F(Wow64Forced, AProcessNotFoundIsLookedForThroughWmi) {
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Program Files\\Agent\\Agent64.exe"));
    hostchecktest::WriteMachineProfile(R"({"fileVersions": {"c:\\program files\\agent\\agent64.exe": "4.0.0.0"},
        "wmi": {"root\\cimv2": {"classes": {"Win32_Process": {"instances": [
          {"Name": "other.exe", "ExecutablePath": "C:\\other.exe"},
          {"Name": "Agent64.exe", "ExecutablePath": "C:\\Program Files\\Agent\\Agent64.exe"},
          {"Name": "nopath.exe", "ExecutablePath": null}]}}}}})");
    struct Case {
        const char* target;
        std::string extra;
        bool passed;
        HostCheckErrorBits bits;
    };
    // A plain Denied match fails with bits 0 here, where the ordinary search gives
    // kBitProcessState. A null ExecutablePath is enough for a match by name, but a checksum or
    // version condition then has no image to examine, and the policy fails even when Denied.
    const Case cases[] = {
        {"agent64.exe", "", true, 0},
        {"agent64.exe", "CheckType=\"Denied\"", false, 0},
        {"agent64.exe", std::string("Checksums=\"") + kDigestOfX + "\" Version=\"4\"", true, 0},
        {"agent64.exe", "Version=\"5\"", false, kBitVersionLower},
        {"agent64.exe", "Version=\"5\" CheckType=\"Denied\"", true, kBitVersionLower},
        {"agent*.exe", "", false, kBitProcessState},  // no wildcards through WMI
        {"nopath.exe", "", true, 0},
        {"nopath.exe", "Checksums=\"ff\"", false, kBitNoDigest},
        {"nopath.exe", "Version=\"1\" CheckType=\"Denied\"", false, kBitVersionUnreadable},
        {"absent.exe", "", false, kBitProcessState},
        {"absent.exe", "CheckType=\"Denied\"", true, 0},
    };
    for (const Case& c : cases) {
        const auto outcome = hostchecktest::Check(ProcessPolicy(c.target, c.extra));
        EXPECT_EQ(outcome.passed, c.passed) << c.target << " " << c.extra;
        EXPECT_EQ(outcome.bits, c.bits) << c.target << " " << c.extra;
    }
    // A difference would mean that some path through the cases left redirection switched off.
    EXPECT_EQ(g_disabled, g_reverted);
    EXPECT_GT(g_disabled, 0);  // the image file was read with redirection off
}

// The instance is present in the profile, so only the failing security setup can explain that it
// is not found. To the policy this looks like an absent process: Required fails and Denied passes.
TEST_F(Wow64Forced, WithoutComSecurityTheWmiSearchFindsNothing) {
    // Switched on before the checks, because the last line looks for what they wrote.
    hostchecktest::EnableHostCheckLog();
    hostchecktest::WriteMachineProfile(R"({"com": {"initializeSecurity": "0x80070005"},
        "wmi": {"root\\cimv2": {"classes": {"Win32_Process": {"instances": [{"Name": "agent64.exe"}]}}}}})");
    const auto required = hostchecktest::Check(ProcessPolicy("agent64.exe", ""));
    EXPECT_FALSE(required.passed);
    EXPECT_EQ(required.bits, kBitProcessState);
    EXPECT_TRUE(hostchecktest::Check(ProcessPolicy("agent64.exe", "CheckType=\"Denied\"")).passed);
    // The -10 in the log is what separates a WMI search that could not run from one that found no
    // match.
    EXPECT_NE(hostchecktest::HostCheckLogText().find("DoCheckProcess-WOW64WMI()=-10 (agent64.exe)"), std::string::npos);
}

}  // namespace
