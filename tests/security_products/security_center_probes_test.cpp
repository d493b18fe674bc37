// The Security Center and WMI probes over machine profiles: each road of the COM and WMI calls, the
// product state and health, and the once-per-process answers.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/hostcheck/security_center.h"
#include "platform/com/machine_facts.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/security_products/security_center_machine.h"

namespace {

using hostchecktest::WriteMachineProfile;
using sctest::Instance;
using sctest::SecurityCenter;

// Inherits the COM set-up and the reference count, so a reference leaked by any probe called here
// fails the test that leaked it.
class SecurityCenterProbes : public sctest::ProbeTest {};

// Changes only the first occurrence and returns the text as it was when there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Plays the host program that sets COM security before the probe does. COM accepts this call once
// per process and answers later ones with RPC_E_TOO_LATE.
HRESULT SetSecurityFirst() {
    return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                nullptr, EOAC_NONE, nullptr);
}

// Walks three starts of a process: the probe sets security itself, the host has already set it,
// and the call fails outright. Forget stands between them because the first answer is kept.
TEST_F(SecurityCenterProbes, ComSecurityIsSetOnceAndTheHostsOwnCountsAsSet) {
    EXPECT_EQ(HostCheckInitializeSecurity(), 1);
    EXPECT_EQ(HostCheckInitializeSecurity(), 1);

    Forget();
    ASSERT_EQ(SetSecurityFirst(), S_OK);  // the host was first: RPC_E_TOO_LATE for the probe
    EXPECT_EQ(HostCheckInitializeSecurity(), 1);

    Forget();
    WriteMachineProfile(R"({"com": {"initializeSecurity": "0x80070005"}})");
    EXPECT_EQ(HostCheckInitializeSecurity(), 0);
    // The empty profile removes the cause of the failure, so a probe that tried again would now
    // return 1.
    WriteMachineProfile("{}");
    EXPECT_EQ(HostCheckInitializeSecurity(), 0) << "a failure holds for the process";
}

// The version limit lies between XP SP1 and XP SP2: 5.1 needs service pack 2, 5.2 passes without
// one, and 5.0 fails even with service pack 4. The namespace is present in those cases, so only
// the version can decide them.
TEST_F(SecurityCenterProbes, SecurityCenterIsReachableFromXpSp2OnWhenItsNamespaceConnects) {
    const std::string withCenter = SecurityCenter("[]");
    const struct {
        const char* what;
        std::string profile;
        int available;
    } cases[] = {
        {"no Security Center on the machine", "{}", 0},
        {"Windows 10 with Security Center", withCenter, 1},
        {"connection refused", R"({"wmi": {"root\\SecurityCenter2": {"connect": "0x80041003"}}})", 0},
        {"no locator", R"({"com": {"createLocator": "0x80040154"}, "wmi": {"root\\SecurityCenter2": {}}})", 0},
        {"no COM security", R"({"com": {"initializeSecurity": "0x80004005"}, "wmi": {"root\\SecurityCenter2": {}}})", 0},
        {"XP SP1", R"({"os": {"major": 5, "minor": 1, "servicePackMajor": 1}, "wmi": {"root\\SecurityCenter2": {}}})", 0},
        {"XP SP2", R"({"os": {"major": 5, "minor": 1, "servicePackMajor": 2}, "wmi": {"root\\SecurityCenter2": {}}})", 1},
        {"Windows 2000", R"({"os": {"major": 5, "minor": 0, "servicePackMajor": 4}, "wmi": {"root\\SecurityCenter2": {}}})", 0},
        {"Server 2003", R"({"os": {"major": 5, "minor": 2}, "wmi": {"root\\SecurityCenter2": {}}})", 1},
        {"NT 4", R"({"os": {"major": 4, "minor": 0, "servicePackMajor": 6}, "wmi": {"root\\SecurityCenter2": {}}})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the answer of the previous case would be returned for the new profile.
        Forget();
        WriteMachineProfile(c.profile);
        EXPECT_EQ(IsWmiSecurityCenterAvailable(), c.available);
        // The machine is switched to the opposite situation, so a probe that looked again would
        // give the other answer.
        WriteMachineProfile(c.available == 1 ? "{}" : withCenter);
        EXPECT_EQ(IsWmiSecurityCenterAvailable(), c.available) << "the first answer holds for the process";
    }
}

// Bit 0x1000 of the product state means enabled and bit 0x10 means out of date. So 0x1010 is
// enabled but not up to date, and 0x61000 still counts as both enabled and up to date. Provider
// health other than good turns both answers to 0, whatever the state says.
TEST_F(SecurityCenterProbes, ProductStateAndProviderHealthDecideTheSecurityCenterVariant) {
    const struct {
        const char* health;
        unsigned state;
        int enabled;
        int upToDate;
    } cases[] = {
        {R"({"4": 0})", 0x1000, 1, 1}, {R"({"4": 0})", 0x1010, 1, 0}, {R"({"4": 0})", 0x0010, 0, 0},
        {R"({"4": 0})", 0x61000, 1, 1},  // other bits mean nothing here
        {R"({"4": 2})", 0x1000, 0, 0},   {R"({"1": 0})", 0x1000, 0, 0},  // the antivirus category is not monitored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.health) + " state " + std::to_string(c.state));
        Forget();
        // The instance's productUptoDate is false in all these cases, yet some expect 1: this
        // variant must take the answer from the state bits and not from that property.
        WriteMachineProfile(SecurityCenter("[" + Instance("{A}", c.state, false) + "]", "[]", c.health));
        // The second argument picks the variant: 1 uses product state and provider health, 0 uses
        // the instance's boolean properties.
        EXPECT_EQ(IsSecurityProductEnabled(sctest::FirstInstance(u"AntiVirusProduct").Share(), 1), c.enabled);
        EXPECT_EQ(IsSecurityProductUpToDate(sctest::FirstInstance(u"AntiVirusProduct").Share(), 1), c.upToDate);
    }

    // The health asked is that of the instance's own category.
    Forget();
    // Both instances carry the same state, 0x1000, and differ only in health: category 1, the
    // firewall, is poor and category 4, the antivirus, is good. Mixing up the categories would
    // swap the two results.
    WriteMachineProfile(SecurityCenter("[" + Instance("{A}", 0x1000, true) + "]", "[" + Instance("{F}", 0x1000, true) + "]",
                                       R"({"1": 2, "4": 0})"));
    EXPECT_EQ(IsSecurityProductEnabled(sctest::FirstInstance(u"AntiVirusProduct").Share(), 1), 1);
    EXPECT_EQ(IsSecurityProductEnabled(sctest::FirstInstance(u"FirewallProduct").Share(), 1), 0);
}

// The product state says enabled in all three profiles, so a 0 can come only from the health call.
// They cover a missing module, a module without the export, and an export that returns an error.
TEST_F(SecurityCenterProbes, WithoutAWorkingHealthCallTheSecurityCenterVariantSaysNo) {
    const std::string instances = "[" + Instance("{A}", 0x1000, true) + "]";
    const std::string broken[] = {
        // No Wscapi.dll: the machine's Security Center namespace alone.
        R"({"wmi": {"root\\SecurityCenter2": {"classes": {"AntiVirusProduct": {"instances": )" + instances + "}}}}}",
        Replaced(SecurityCenter(instances, "[]", R"({"4": 0})"), R"("wscapi": {)", R"("wscapi": {"export": false, )"),
        Replaced(SecurityCenter(instances, "[]", R"({"4": 0})"), R"("wscapi": {)",
                 R"("wscapi": {"result": "0x80004005", )"),
    };
    for (const auto& profile : broken) {
        SCOPED_TRACE(profile);
        Forget();
        WriteMachineProfile(profile);
        EXPECT_EQ(IsSecurityProductEnabled(sctest::FirstInstance(u"AntiVirusProduct").Share(), 1), 0);
    }
}

// A failed lookup must not be remembered, unlike the once-per-process answers, because the module
// or its export may turn up later. A found pointer is kept.
TEST_F(SecurityCenterProbes, HealthEntryPointIsLookedUpAgainUntilItIsThere) {
    EXPECT_EQ(GetWscHealthProc(), nullptr);  // no module
    WriteMachineProfile(R"({"wscapi": {"export": false}})");
    EXPECT_EQ(GetWscHealthProc(), nullptr);  // the module, without the export
    WriteMachineProfile(R"({"wscapi": {"health": {"8": 3}}})");
    const WscGetSecurityProviderHealthProc health = GetWscHealthProc();
    ASSERT_NE(health, nullptr);
    // Starts at good, so the snooze value below can only have been written by the call.
    WSC_SECURITY_PROVIDER_HEALTH value = WSC_SECURITY_PROVIDER_HEALTH_GOOD;
    EXPECT_EQ(health(WSC_SECURITY_PROVIDER_ANTISPYWARE, &value), S_OK);
    EXPECT_EQ(value, WSC_SECURITY_PROVIDER_HEALTH_SNOOZE);
    // The module is gone from the profile now, so a fresh lookup would return null.
    WriteMachineProfile("{}");
    EXPECT_EQ(GetWscHealthProc(), health) << "kept once found";
}

// The instance's class decides which property means enabled: onAccessScanningEnabled for
// antivirus, enabled for firewall, productEnabled for antispyware. The second case sets "enabled"
// to true on an antivirus and still expects 0. A missing, null or non-boolean value counts as
// false, and an unknown class gives 0 for both questions.
TEST_F(SecurityCenterProbes, PropertyVariantReadsEachKindsOwnBooleans) {
    const struct {
        const char* className;
        const char* properties;
        int enabled;
        int upToDate;
    } cases[] = {
        {"AntiVirusProduct", R"("onAccessScanningEnabled": true, "productUptoDate": true)", 1, 1},
        {"AntiVirusProduct", R"("onAccessScanningEnabled": false, "productUptoDate": true, "enabled": true)", 0, 1},
        {"AntiVirusProduct", R"("onAccessScanningEnabled": -1, "productUptoDate": "true")", 0, 0},  // booleans only
        {"FirewallProduct", R"("enabled": true, "productUptoDate": true)", 1, 0},  // a firewall has no such property
        {"AntiSpywareProduct", R"("productEnabled": true, "productUptoDate": false)", 1, 0},
        {"AntiSpywareProduct", R"("productEnabled": null)", 0, 0},
        {"OtherProduct", R"("enabled": true, "productEnabled": true, "productUptoDate": true)", 0, 0},
    };
    // Forget is not called between cases, so this variant has to answer from the instance it is
    // given.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.properties);
        WriteMachineProfile(std::string(R"({"wmi": {"root\\SecurityCenter2": {"classes": {")") + c.className +
                            R"(": {"instances": [{)" + c.properties + "}]}}}}}");
        // Widens the name one character at a time, which is correct because the class names are
        // plain ASCII.
        const std::u16string className(c.className, c.className + std::string(c.className).size());
        EXPECT_EQ(IsSecurityProductEnabled(sctest::FirstInstance(className.c_str()).Share(), 0), c.enabled);
        EXPECT_EQ(IsSecurityProductUpToDate(sctest::FirstInstance(className.c_str()).Share(), 0), c.upToDate);
    }
    // A null instance is a valid argument in both variants and answers 0.
    EXPECT_EQ(IsSecurityProductEnabled(nullptr, 0), 0);
    EXPECT_EQ(IsSecurityProductUpToDate(nullptr, 1), 0);
}

TEST_F(SecurityCenterProbes, ProductVersionFromTheVersionTextOrTheSignedExecutable) {
    WriteMachineProfile(SecurityCenter(
        "[" + Instance("{A}", 0x1000, true, R"(, "versionNumber": "5.1.2", "pathToSignedProductExe": "C:\\AV\\av.exe")") +
        "]"));
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\AV\\av.exe"));
    ASSERT_TRUE(standin::facts::SetFileVersion("C:\\AV\\av.exe", {4, 9, 0, 0}));
    // Fetches the instance anew on each call, so after the profile is rewritten below the same
    // helper sees the new values.
    auto version = [](const char* minimum, int byExecutable) {
        return CheckProductVersion(sctest::FirstInstance(u"AntiVirusProduct").Share(), minimum, byExecutable);
    };
    EXPECT_EQ(version("5.1", 0), 1);
    EXPECT_EQ(version("5.1.2.0", 0), 1);
    EXPECT_EQ(version("5.2", 0), 0);
    EXPECT_EQ(version("4.9", 1), 1);
    EXPECT_EQ(version("5.0", 1), 0);
    // An empty or null minimum asks for nothing and is met before any version is read, which is
    // why it also passes below with a null instance and with a file that does not exist.
    EXPECT_EQ(version("", 1), 1);
    EXPECT_EQ(version(nullptr, 0), 1);
    EXPECT_EQ(CheckProductVersion(nullptr, "", 1), 1);
    EXPECT_EQ(CheckProductVersion(nullptr, "1.0", 1), 0);
    EXPECT_EQ(IsFileVersionAtLeast("C:\\AV\\av.exe", "4.9.0.0"), 1);
    EXPECT_EQ(IsFileVersionAtLeast("C:\\AV\\none.exe", "1"), 0);
    EXPECT_EQ(IsFileVersionAtLeast("C:\\AV\\none.exe", ""), 1);

    // A version that is not text, and an executable without a version resource, are failed reads.
    WriteMachineProfile(SecurityCenter(
        "[" + Instance("{A}", 0x1000, true, R"(, "versionNumber": 5, "pathToSignedProductExe": "C:\\AV\\none.exe")") + "]"));
    // The number 5 would satisfy a minimum of 1 if it were converted, so the 0 shows that only
    // text is accepted.
    EXPECT_EQ(version("1", 0), 0);
    EXPECT_EQ(version("1", 1), 0);
}

// The Security Center walk, seen through the Symantec query: each road of Reset and Next.
TEST_F(SecurityCenterProbes, SecurityCenterWalkRoads) {
    // The company match ignores case and accepts further text after the name, as the second
    // instance shows. The disabled one lets a case tell whether the walk stops at its first match.
    const std::string other = R"({"companyName": "Other Corp", "enabled": true})";
    const std::string symantec = R"({"companyName": "SYMANTEC CORPORATION x64", "enabled": true})";
    const std::string disabled = R"({"companyName": "Symantec Corporation", "enabled": false})";
    // The calls text goes inside the class object and the connect text inside the namespace
    // object, each ahead of another member, so a non-empty one must end with a comma.
    auto profile = [](const std::string& instances, const std::string& calls = "", const std::string& connect = "") {
        return R"({"wmi": {"root\\SecurityCenter2": {)" + connect + R"("classes": {"AntiVirusProduct": {)" + calls +
               R"("instances": [)" + instances + "]}}}}}";
    };
    const struct {
        const char* what;
        std::string profile;
        int enabled;
    } cases[] = {
        {"found after another company's instance", profile(other + "," + symantec), 1},
        {"the first Symantec instance decides", profile(disabled + "," + symantec), 0},
        {"an empty enumeration", profile(""), 0},
        {"a failure part-way", profile(other + "," + symantec, R"("next": ["0x0", "0x80041015"], )"), 0},
        {"a slow first Next still walks on", profile(symantec, R"("next": ["0x40004"], )"), 0},
        {"Reset says there is nothing", profile(symantec, R"("reset": "0x1", )"), 0},
        {"Reset fails", profile(symantec, R"("reset": "0x80041001", )"), 0},
        {"the query fails", profile(symantec, R"("query": "0x80041017", )"), 0},
        {"the connection fails", profile(symantec, "", R"("connect": "0x80041003", )"), 0},
        {"no Security Center", "{}", 0},
    };
    // In the part-way case the first Next delivers the other company and the second fails, so the
    // Symantec instance behind it is never reached and the answer is 0. A failing Reset, query or
    // connection gives the same 0, and the caller cannot tell these from a disabled product.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMachineProfile(c.profile);
        EXPECT_EQ(IsSymantecAntivirusEnabled(), c.enabled);
    }
}

// A return of 0 means only that the search ran. The path tells the outcome: the full path, "*" for
// a process whose path cannot be read, or an empty string when no process has that name.
TEST_F(SecurityCenterProbes, ProcessPathThroughWmi) {
    sctest::RunProcess("Agent.exe", "C:\\Apps\\Agent.exe");
    sctest::RunProcess("hidden.exe", "");
    // This path has 312 characters, 3 for the drive, 300 for the folder and 9 for the rest, which
    // is more than the buffer holds.
    const std::string longPath = "C:\\" + std::string(300, 'd') + "\\long.exe";
    sctest::RunProcess("long.exe", longPath);
    // The old content shows that the call overwrites the buffer.
    char path[260] = "stale";
    // The process was started as Agent.exe, so the name is matched without regard to case.
    EXPECT_EQ(GetProcessPathByNameWmi("agent.EXE", path), 0);
    EXPECT_STREQ(path, "C:\\Apps\\Agent.exe");
    EXPECT_EQ(GetProcessPathByNameWmi("hidden.exe", path), 0);
    EXPECT_STREQ(path, "*") << "found, path unreadable";
    EXPECT_EQ(GetProcessPathByNameWmi("long.exe", path), 0);
    // A long path is cut to 259 characters, which leaves the last of the 260 for the terminating
    // null.
    EXPECT_EQ(std::string(path), longPath.substr(0, 259));
    EXPECT_EQ(GetProcessPathByNameWmi("absent.exe", path), 0);
    EXPECT_STREQ(path, "");
    // A null name or buffer is refused with -1, a code distinct from those of the COM and WMI
    // steps below.
    EXPECT_EQ(GetProcessPathByNameWmi(nullptr, path), -1);
    EXPECT_EQ(GetProcessPathByNameWmi("agent.exe", nullptr), -1);

    // The code names the step that failed, in the order the steps run: -10 for COM security, -20
    // for the locator, -30 for the connection, -40 for the query. A failure while stepping through
    // the results is not reported: it gives 0 and an empty path, as if no process had matched.
    const struct {
        const char* profile;
        int result;
    } failures[] = {
        {R"({"com": {"createLocator": "0x80040154"}})", -20},
        {R"({"wmi": {"root\\cimv2": {"connect": "0x80041003"}}})", -30},
        {R"({"wmi": {"root\\cimv2": {"classes": {"Win32_Process": {"query": "0x80041001"}}}}})", -40},
        {R"({"wmi": {"root\\cimv2": {"classes": {"Win32_Process": {"next": ["0x80041015"]}}}}})", 0},
        {R"({"com": {"initializeSecurity": "0x80004005"}})", -10},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.profile);
        // COM security is remembered for the process, so without this the last case would reuse an
        // earlier success and never return -10.
        Forget();
        WriteMachineProfile(c.profile);
        EXPECT_EQ(GetProcessPathByNameWmi("agent.exe", path), c.result);
        // A failed step must leave the path empty, since "*" would claim that the process was
        // found.
        EXPECT_STREQ(path, "");
    }
}

// Device names match without regard to case: the machine has navapsvc and the probe asks for
// NAVAPSVC. A null name and an overlong one of 400 characters both answer 0, the same as a device
// that is absent.
TEST_F(SecurityCenterProbes, DeviceOpensWhenTheMachineHasIt) {
    WriteMachineProfile(R"({"devices": ["navapsvc"]})");
    EXPECT_EQ(DeviceExists("NAVAPSVC"), 1);
    EXPECT_EQ(DeviceExists("other"), 0);
    EXPECT_EQ(DeviceExists(std::string(400, 'n').c_str()), 0);
    EXPECT_EQ(DeviceExists(nullptr), 0);
}

}  // namespace
