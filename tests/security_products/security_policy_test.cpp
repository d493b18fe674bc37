// The Firewall, AntiVirus and AntiSpyware policy checks over machine profiles: the Windows-side tests,
// the provider health, the suite's own products, each failing step of the Security Center walk with its
// bit, and the matching and tests of the listed products. Every row ends with no live COM reference once
// the kept Security Center connection is emptied.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/security_center_cache.h"
#include "common/tessolink/hostcheck/security_product_policy.h"
#include "common/tessolink/runtime/trace_log.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/paths.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/security_products/security_center_machine.h"
#include "tests/support/test_environment.h"

namespace {

using hostchecktest::WriteMachineProfile;
using sctest::Instance;
namespace hc = tessolink::hostcheck;
namespace utils = standin::utilsdll;

// The two GUIDs are passed as the product argument, and the suite's rows need them in exactly this
// upper-case form. The same antivirus GUID in lower case is handled as an ordinary product, which
// on a machine without Security Center ends in kBitNoSecurityCenter even with the suite active.
constexpr char kSuiteAntivirus[] = "{C86EC76D-5A4C-40E7-BD94-59358E544D81}";
constexpr char kSuiteFirewall[] = "{006D9983-6839-71D6-14E6-D7AD47ECD682}";

using Check = bool (*)(const char*, const char*, HostCheckErrorBits*);

// Builds one product instance as JSON text. The up-to-date argument of Instance is derived from
// the state, so the two cannot disagree: 0x1010 has bit 0x10 set and gives false, 0x1000 has it
// clear and gives true. Name and exe are pasted in unescaped, so a quote or backslash in them must
// already be in JSON form. Each extra member starts with its own comma because it follows the
// members Instance writes.
std::string Named(const std::string& guid, const std::string& name, unsigned state, const std::string& exe = "") {
    std::string extra = R"(, "displayName": ")" + name + R"(")";
    if (!exe.empty()) extra += R"(, "pathToSignedProductExe": ")" + exe + R"(")";
    return Instance(guid, state, (state & 0x10) == 0, extra);
}

// Value 0 is the health that passes. The table has the matching pair for key "1": 2 gives
// kBitHealthNotGood and 0 lets the firewall check pass even with no firewall profile on.
const std::string kHealthGood = R"({"health": {"1": 0, "4": 0, "8": 0}})";

// A machine with Security Center listing `antivirus` and `antispyware` (JSON arrays), and its "wscapi".
std::string Center(const std::string& antivirus, const std::string& antispyware = "[]",
                   const std::string& wscapi = kHealthGood) {
    // The raw strings keep both backslashes of the namespace name, which JSON then reads as one.
    // The five closing braces at the end belong to AntiSpywareProduct, the class list, the
    // namespace, "wmi" and the whole profile, so a class added after AntiSpywareProduct has to go
    // in before them.
    return R"({"wscapi": )" + wscapi + R"(, "wmi": {"root\\SecurityCenter2": {"classes": {)" +
           R"("AntiVirusProduct": {"instances": )" + antivirus + R"(}, "FirewallProduct": {"instances": []}, )" +
           R"("AntiSpywareProduct": {"instances": )" + antispyware + "}}}}}";
}

// Leaves "manager" out altogether when none is given, so that the three profiles decide. The
// result has no "wmi" part either, which is why a firewall check that fails on such a machine
// reports kBitNoSecurityCenter rather than a health bit.
std::string Firewall(const std::string& policy2, const std::string& manager = "") {
    std::string fact = R"({"firewall": {"policy2": )" + policy2;
    if (!manager.empty()) fact += R"(, "manager": )" + manager;
    return fact + "}}";
}

// All three profiles have to be on, and only a JSON true counts as on. Replacing just one of them
// with the number 1 or with an error code is enough to make the check fail in the table below.
const std::string kAllProfilesOn = R"({"domain": true, "private": true, "public": true})";
// The order matters: the first product is out of date (0x1010) and the second is current and on
// (0x1000). A check that judged only the first entry would therefore fail the rows that ask for
// the second one. The string is built during static initialisation and needs nothing defined
// further down.
const std::string kTwoProducts = "[" + Named("{A1}", "First AV", 0x1010) + "," + Named("{B2}", "Second AV", 0x1000) + "]";

class SecurityPolicy : public sctest::ProbeTest {
protected:
    void SetUp() override {
        sctest::ProbeTest::SetUp();
        ASSERT_TRUE(utils::SetComponentState(1, true, true));
    }
    // The kept connection lives in globals that outlast the fixture, so it is emptied here before
    // the base class tears down. Otherwise the next test could start with a locator and services
    // made under this test's profile.
    void TearDown() override {
        hc::ReleaseSecurityCenterCache();
        sctest::ProbeTest::TearDown();
    }
};

TEST_F(SecurityPolicy, ScenarioTable) {
    // One signature is shared by the three checks, so a single table can drive them all. Both the
    // result and the bits are compared because neither implies the other: a suite GUID with the
    // suite inactive fails with bits 0, the same bits a passing row has.
    const struct {
        const char* what;
        std::string machine;
        Check check;
        const char* product;
        const char* version;
        // Set to true in some rows that must fail, such as the lower-case GUID and the antispyware
        // check with a suite GUID. There it shows that the failure comes from the GUID not being
        // accepted, not from an idle suite.
        bool suiteActive;
        bool passed;
        HostCheckErrorBits bits;
    } cases[] = {
        {"firewall on in every profile, no WMI at all", Firewall(kAllProfilesOn), CheckFirewallPolicy, "", "", false,
         true, 0},
        {"a profile answering 1 is not on", Firewall(R"({"domain": true, "private": true, "public": 1})"),
         CheckFirewallPolicy, "", "", false, false, hc::kBitNoSecurityCenter},
        {"an unanswered profile is off", Firewall(R"({"domain": true, "private": "0x80070005", "public": true})"),
         CheckFirewallPolicy, "", "", false, false, hc::kBitNoSecurityCenter},
        {"the manager's current profile on decides",
         Firewall(R"({"domain": false})", R"({"enabled": true})"), CheckFirewallPolicy, "", "", false, true, 0},
        {"the manager's current profile off decides",
         Firewall(kAllProfilesOn, R"({"enabled": false})"), CheckFirewallPolicy, "", "", false, false,
         hc::kBitNoSecurityCenter},
        {"a manager without its current profile leaves the profiles' answer",
         Firewall(kAllProfilesOn, R"({"currentProfile": "0x80004005", "enabled": false})"), CheckFirewallPolicy, "",
         "", false, true, 0},
        {"firewall off, health poor", Center("[]", "[]", R"({"health": {"1": 2}})"), CheckFirewallPolicy, "", "", false, false,
         hc::kBitHealthNotGood},
        {"firewall off, health good", Center("[]", "[]", R"({"health": {"1": 0}})"), CheckFirewallPolicy, "", "", false, true, 0},
        {"Defender real-time protection on",
         R"({"wmi": {"Root\\Microsoft\\Windows\\Defender": {"classes": {"MSFT_MpComputerStatus": )"
         R"({"instances": [{"RealTimeProtectionEnabled": false}, {"RealTimeProtectionEnabled": true}]}}}}})",
         CheckAntiVirusPolicy, "", "", false, true, 0},
        {"Defender's answer not a boolean",
         R"({"wmi": {"Root\\Microsoft\\Windows\\Defender": {"classes": {"MSFT_MpComputerStatus": )"
         R"({"instances": [{"RealTimeProtectionEnabled": 1}]}}}}})",
         CheckAntiVirusPolicy, "", "", false, false, hc::kBitNoSecurityCenter},
        {"suite GUID, no Security Center, suite active", "{}", CheckAntiVirusPolicy, kSuiteAntivirus, "", true, true, 0},
        {"suite GUID, no Security Center, suite inactive", "{}", CheckAntiVirusPolicy, kSuiteAntivirus, "", false,
         false, 0},
        {"suite firewall GUID, suite inactive", "{}", CheckFirewallPolicy, kSuiteFirewall, "", false, false, 0},
        {"a suite GUID in other case is not the suite's", "{}", CheckAntiVirusPolicy,
         "{c86ec76d-5a4c-40e7-bd94-59358e544d81}", "", true, false, hc::kBitNoSecurityCenter},
        {"antispyware has no suite GUIDs", "{}", CheckAntiSpywarePolicy, kSuiteAntivirus, "", true, false,
         hc::kBitNoSecurityCenter},
        {"honest Linux: any firewall", "{}", CheckFirewallPolicy, "", "", false, false, hc::kBitNoSecurityCenter},
        {"honest Linux: any antivirus", "{}", CheckAntiVirusPolicy, "", "", false, false, hc::kBitNoSecurityCenter},
        {"an unlisted product gets all four bits", Center("[]", "[" + Named("{C3}", "Listed AS", 0x1000) + "]"),
         CheckAntiSpywarePolicy, "Unlisted AS", "", false, false,
         hc::kBitAbsentOrDenied | hc::kBitNotUpToDate | hc::kBitProcessState | hc::kBitVersionLower},
        {"an unlisted firewall has no up-to-date bit",
         R"({"wscapi": {}, "wmi": {"root\\SecurityCenter2": {"classes": {"FirewallProduct": {"instances": []}}}}})",
         CheckFirewallPolicy, "Some FW", "", false, false,
         hc::kBitAbsentOrDenied | hc::kBitProcessState | hc::kBitVersionLower},
        {"a named product that is listed second passes", Center(kTwoProducts), CheckAntiVirusPolicy, "Second AV", "",
         false, true, 0},
        {"a display name differing only in case", Center(kTwoProducts), CheckAntiVirusPolicy, "sECOND av", "", false,
         true, 0},
        {"a GUID product ignoring case", Center(kTwoProducts), CheckAntiVirusPolicy, "{b2}", "", false, true, 0},
        {"the first match decides a named product",
         Center("[" + Named("{A1}", "Twin", 0x1010) + "," + Named("{B2}", "Twin", 0x1000) + "]"), CheckAntiVirusPolicy,
         "Twin", "", false, false, hc::kBitNotUpToDate},
        {"a named product that is off", Center("[" + Named("{A1}", "Off AV", 0x0000) + "]"), CheckAntiVirusPolicy,
         "Off AV", "", false, false, hc::kBitProcessState},
        // The tests ask the category's health, so without the health function no listed product can pass:
        // the bits are those of the last product tested.
        {"any antivirus without the health function", Center(kTwoProducts, "[]", R"({"export": false})"),
         CheckAntiVirusPolicy, "", "", false, false, hc::kBitNotUpToDate | hc::kBitProcessState},
        {"the query fails",
         R"({"wmi": {"root\\SecurityCenter2": {"classes": {"AntiVirusProduct": {"query": "0x80041001"}}}}})",
         CheckAntiVirusPolicy, "X", "", false, false, hc::kBitQueryFailed},
        {"the reset fails",
         R"({"wmi": {"root\\SecurityCenter2": {"classes": {"AntiVirusProduct": {"reset": "0x80041001"}}}}})",
         CheckAntiVirusPolicy, "X", "", false, false, hc::kBitResetFailed},
        {"the walk ends at a failing Next",
         R"({"wmi": {"root\\SecurityCenter2": {"classes": {"AntiVirusProduct": {"next": ["0x80041015"], )"
         R"("instances": [{"displayName": "X"}]}}}}})",
         CheckAntiVirusPolicy, "X", "", false, false,
         hc::kBitAbsentOrDenied | hc::kBitNotUpToDate | hc::kBitProcessState | hc::kBitVersionLower},
        {"a null product", "{}", CheckAntiSpywarePolicy, nullptr, "", false, false, hc::kBitNoTarget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Forget comes before the new profile and the cache is released after the check, so that a
        // row is judged by its own machine and not by what the row before it left behind. Keep
        // this order when adding steps.
        Forget();
        WriteMachineProfile(c.machine);
        // The four suite settings are switched together, so the rows cover a suite that is fully
        // active or fully inactive, not the mixtures in between. They are written in every row,
        // also when false, because a row with an active suite may have come before.
        ASSERT_TRUE(utils::SetSwitch(utils::Switch::ClientMonitorRunning, c.suiteActive));
        ASSERT_TRUE(utils::SetComponentState(3, c.suiteActive, c.suiteActive));
        ASSERT_TRUE(utils::SetComponentState(15, c.suiteActive, c.suiteActive));
        ASSERT_TRUE(utils::SetSwitch(utils::Switch::FirewallRunning, c.suiteActive));
        // Starts from a value that no row expects. A check that returned without writing its bits
        // would then fail the comparison, which a starting value of 0 would hide in every passing
        // row.
        HostCheckErrorBits bits = 0xDEADBEEF;
        EXPECT_EQ(c.check(c.product, c.version, &bits), c.passed);
        EXPECT_EQ(bits, c.bits) << std::hex << bits;
        hc::ReleaseSecurityCenterCache();
        EXPECT_EQ(standin::com::LiveReferences(), 0);
    }
}

TEST_F(SecurityPolicy, TheSecurityCenterConnectionIsKeptAndAFailedStepIsTriedAgain) {
    // Kept as a string because it is used again in two ways: whole, and with its opening brace cut
    // off by substr(1) so that a "com" member can be put in front of the same contents.
    const std::string good = Center(kTwoProducts);
    WriteMachineProfile(good);
    // The same variable is reused through the whole test, so the final comparison with 0 also
    // shows that a passing check clears the bits of the failure before it.
    HostCheckErrorBits bits = 0;
    ASSERT_TRUE(CheckAntiVirusPolicy("Second AV", "", &bits));
    ASSERT_NE(g_pWbemLocator, nullptr);
    ASSERT_NE(g_pSecurityCenterServices, nullptr);

    // No new locator is made while the kept one serves.
    WriteMachineProfile(R"({"com": {"createLocator": "0x80040154"}, )" + good.substr(1));
    // Passes although creating a locator would now fail, which shows that both kept pointers were
    // used again.
    EXPECT_TRUE(CheckAntiVirusPolicy("Second AV", "", &bits));
    hc::ReleaseSecurityCenterCache();
    // With the cache emptied, the check has to create a locator and meets the prepared error.
    // Nothing is stored after that failure, so the pointer stays null and no reference is left to
    // release.
    EXPECT_FALSE(CheckAntiVirusPolicy("Second AV", "", &bits));
    EXPECT_EQ(bits, hc::kBitNoLocator);
    EXPECT_EQ(g_pWbemLocator, nullptr);
    EXPECT_EQ(standin::com::LiveReferences(), 0);

    // This profile has no "com" member, so creating the locator works again and the walk gets one
    // step further, to the refused connection. The locator made on the way is kept and only the
    // services pointer stays null, so a later call needs to repeat just the connection.
    WriteMachineProfile(R"({"wmi": {"root\\SecurityCenter2": {"connect": "0x80041003"}}})");
    EXPECT_FALSE(CheckAntiVirusPolicy("Second AV", "", &bits));
    EXPECT_EQ(bits, hc::kBitNoConnection);
    EXPECT_NE(g_pWbemLocator, nullptr);
    EXPECT_EQ(g_pSecurityCenterServices, nullptr);

    WriteMachineProfile(good);
    // Recovers without a release in between: the failure was not remembered, and the check goes on
    // from the locator already held.
    EXPECT_TRUE(CheckAntiVirusPolicy("Second AV", "", &bits));
    EXPECT_EQ(bits, 0u);
    hc::ReleaseSecurityCenterCache();
    EXPECT_EQ(standin::com::LiveReferences(), 0);
}

TEST_F(SecurityPolicy, WindowsSideTestsLogWhatTheyRead) {
    tessolink::trace::TraceLogClose();  // the one the library opened at load
    // The log is opened with a Windows path and read back further down through HostPath, which
    // maps the same path to the host's file system. The two spellings must name the same file.
    ASSERT_EQ(tessolink::trace::TraceLogOpen("C:\\trace\\", "policy.log", "tessolink", 0x1FF, 0), 1);
    // The three profiles hold true, false and 1 so that each leaves its own line. The 1 is logged
    // as enabled, although in the table above it does not count as on. The manager's disabled
    // current profile settles the result as 0.
    WriteMachineProfile(Firewall(R"({"domain": true, "private": false, "public": 1})", R"({"enabled": false})"));
    EXPECT_FALSE(WindowsFirewallFSettingsCheck());
    WriteMachineProfile(R"({"wmi": {"Root\\Microsoft\\Windows\\Defender": {"classes": {"MSFT_MpComputerStatus": )"
                        R"({"instances": [{"RealTimeProtectionEnabled": true}]}}}}})");
    EXPECT_TRUE(WindowsDefenderAvRtpCheck());
    // Flushed before the file is read, so that lines still held in memory are not missed.
    tessolink::trace::TraceFlush();
    const std::string log = testenv::ReadFile(standin::HostPath(std::string("C:\\trace\\policy.log")));
    // Each line is searched for on its own, so neither their order nor additional lines matter.
    // The two result lines tell the calls apart: 0 from the firewall test and 1 from the Defender
    // test.
    for (const char* line : {"WindowsFirewallFSettingsCheck Firewall is enabled for the domain profile",
                             "WindowsFirewallFSettingsCheck Firewall is disabled for the private profile",
                             "WindowsFirewallFSettingsCheck Firewall is enabled for the public profile",
                             "WindowsFirewallFSettingsCheck The firewall current profile is OFF",
                             "WindowsFirewallFSettingsCheck() result=0", "RealTimeProtectionEnabled :true",
                             "WindowsDefenderAvRtpCheck() result=1"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace
