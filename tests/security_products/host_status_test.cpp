// The host-status string over (policy document × machine): flags, version text and MAC list, and the
// small functions around it.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/tessolink/hostcheck/host_check_xml.h"
#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/hostcheck/security_center_cache.h"
#include "common/tessolink/hostcheck/security_products.h"
#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/ip_helper.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/security_products/security_center_machine.h"

namespace {

using hostchecktest::WriteMachineProfile;
using sctest::Instance;
using sctest::SecurityCenter;
namespace utils = standin::utilsdll;

// The cases pair this address with the adapter name "kvsvnic" and expect it to be missing from the
// list.
constexpr char kTunnelMac[] = "00:09:0F:FE:00:01";

std::string Adapter(const std::string& name, const std::string& mac) {
    // Both strings go into the JSON unescaped, so they must hold no quotes or backslashes.
    return R"({"name": ")" + name + R"(", "macAddress": ")" + mac + R"("})";
}

// The machine: its adapters alone (a JSON array), its Windows version and any further members.
std::string Machine(const std::string& adapters, const std::string& os = R"({"major": 10, "minor": 0, "build": 22631})",
                    const std::string& extra = "") {
    // `extra` is pasted right behind the os object, so it must bring its own leading comma.
    return R"({"replaceMachineAdapters": true, "adapters": )" + adapters + R"(, "os": )" + os + extra + "}";
}

// Twelve reportable adapters "02:00:00:00:00:01" to "...:0c", with the tunnel's and an all-zero one first.
std::string TwelveAdapters() {
    // The three adapters to be skipped come first: if they counted towards the limit of ten, the
    // expected list would come out short. The third has an eight-byte address.
    std::string list = "[" + Adapter("kvsvnic", kTunnelMac) + "," + Adapter("null0", "00:00:00:00:00:00") + "," +
                       Adapter("wide0", "02:00:00:00:00:00:00:99");
    for (int i = 1; i <= 12; ++i) {
        char mac[24];
        // Written in upper case while TenAddresses expects lower case, so the tenth address, 0A
        // against 0a, also checks the conversion.
        std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02X", i);
        list += "," + Adapter("eth" + std::to_string(i), mac);
    }
    return list + "]";
}

std::string TenAddresses() {
    std::string list;
    for (int i = 1; i <= 10; ++i) {
        char mac[24];
        // The separator goes before each address but the first, so the list neither starts nor
        // ends with a bar.
        std::snprintf(mac, sizeof mac, "%s02:00:00:00:00:%02x", i == 1 ? "" : "|", i);
        list += mac;
    }
    return list;
}

// Component 1 and the client monitor decide the antivirus flag; components 3 and 15 and the
// firewall switch decide the firewall flag. Setting them together leaves nothing over from an
// earlier case. A failed ASSERT leaves this function but not the calling test.
void SuiteComponents(bool antivirus, bool firewall) {
    ASSERT_TRUE(utils::SetComponentState(1, antivirus, antivirus));
    ASSERT_TRUE(utils::SetSwitch(utils::Switch::ClientMonitorRunning, antivirus));
    ASSERT_TRUE(utils::SetComponentState(3, firewall, firewall));
    ASSERT_TRUE(utils::SetComponentState(15, firewall, firewall));
    ASSERT_TRUE(utils::SetSwitch(utils::Switch::FirewallRunning, firewall));
}

std::string Built() {
    char out[tessolink::hostcheck::kHostStatusBufferBytes] = {};
    BuildHostStatus(out);
    return out;
}

// `doc` may be null, which stands for a run without a document.
std::string Ran(CHostCheckXml* doc) {
    char out[tessolink::hostcheck::kHostStatusBufferBytes];
    std::memset(out, 'x', sizeof out - 1);  // a run starts from an empty string
    // Keeps the buffer a terminated string even if the run writes nothing to it.
    out[sizeof out - 1] = '\0';
    CHostCheckResult result;
    EXPECT_EQ(RunHostCheckPolicies(doc, &result, out), 1);
    return out;
}

class HostStatus : public sctest::ProbeTest {};

// The four digits are, from the left, outside firewall, outside antivirus, suite firewall and
// suite antivirus. The first case has just the suite's antivirus on and so gives 0001. The version
// follows after a comma, then the addresses after another comma if there are some.
TEST_F(HostStatus, WithoutADocumentTheFlagsReportOutsideProductsAndTheSuitesOwn) {
    // Row 1 of the antivirus table and row 8 of the firewall table serve as outside products; row
    // 0 of the antivirus table is the suite's own, which must not set the second digit.
    const std::string av = AntivirusProductTable[1].securityCenterGuid;
    const std::string fw = FirewallProductTable[8].securityCenterGuid;
    const std::string suiteAv = AntivirusProductTable[0].securityCenterGuid;
    const struct {
        const char* what;
        std::string machine;
        bool suiteAntivirus, suiteFirewall;
        std::string status;
    } cases[] = {
        {"no adapters: no trailing comma", Machine("[]"), true, false, "0001,10.0.22631"},
        {"one adapter, lower-case", Machine("[" + Adapter("eth0", "52:54:00:AB:CD:EF") + "]"), false, true,
         "0010,10.0.22631,52:54:00:ab:cd:ef"},
        {"twelve: the first ten, tunnel, zero and long addresses left out", Machine(TwelveAdapters()), true, true,
         "0011,10.0.22631," + TenAddresses()},
        {"only the tunnel adapter", Machine("[" + Adapter("kvsvnic", kTunnelMac) + "]"), false, false, "0000,10.0.22631"},
        {"before Windows 10 the service pack is the third number",
         Machine("[]", R"({"major": 6, "minor": 1, "build": 7601, "servicePackMajor": 1})"), false, false, "0000,6.1.1"},
        {"outside antivirus and firewall found",
         SecurityCenter("[" + Instance(av, 0x1000, true) + "]", "[" + Instance(fw, 0x1000, true) + "]",
                        R"({"1": 0, "4": 0, "8": 0})", R"(, "replaceMachineAdapters": true)"),
         false, false, "1100,10.0.19045"},
        {"the suite's own antivirus in Security Center is not an outside product",
         SecurityCenter("[" + Instance(suiteAv, 0x1000, true) + "]", "[]", R"({"1": 0, "4": 0, "8": 0})",
                        R"(, "replaceMachineAdapters": true)"),
         false, false, "0000,10.0.19045"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Profile and suite state are both replaced for each case, so the cases do not depend on
        // their order.
        Forget();
        WriteMachineProfile(c.machine);
        SuiteComponents(c.suiteAntivirus, c.suiteFirewall);
        EXPECT_EQ(Built(), c.status);
        // The longest case is the one with twelve adapters: 16 characters up to the second comma,
        // then ten addresses of 17 and nine bars, 195 in total.
        EXPECT_LE(Built().size(), tessolink::hostcheck::kHostStatusMaxChars);
    }
}

TEST_F(HostStatus, WithADocumentTheFlagsAreItsOutcomeAndTheSuiteFlagsStay) {
    // A machine whose outside products would give "11" without a document.
    const std::string av = AntivirusProductTable[1].securityCenterGuid;
    const std::string fw = FirewallProductTable[8].securityCenterGuid;
    WriteMachineProfile(SecurityCenter("[" + Instance(av, 0x1000, true) + "]", "[" + Instance(fw, 0x1000, true) + "]",
                                       R"({"1": 0, "4": 0, "8": 0})",
                                       R"(, "replaceMachineAdapters": true, "adapters": [)" +
                                           Adapter("eth0", "52:54:00:00:00:01") + "]"));
    // Both suite flags stay on throughout, so the last two digits are 11 in every case and just
    // the first two can vary.
    SuiteComponents(true, true);
    const std::string tail = ",10.0.19045,52:54:00:00:00:01";
    // With no document, a broken one, a disabled one or an empty one, the first two digits are 00
    // although the machine has both products: a run does not fall back to looking for them. An
    // antispyware policy has no digit of its own, so passing it changes nothing.
    const struct {
        const char* what;
        const char* text;  // null: no document at all
        std::string status;
    } cases[] = {
        {"no document", nullptr, "0011" + tail},
        {"a document that failed to parse", "<Other/>", "0011" + tail},
        {"a disabled document", R"(<HostCheck Version="1.0" Disabled="1"><Policy Type="Service"/></HostCheck>)",
         "0011" + tail},
        {"an empty policy list", R"(<HostCheck Version="1.0"/>)", "0011" + tail},
        {"passing firewall and antivirus policies",
         R"(<HostCheck Version="1.0"><Policy Id="f" Type="Firewall"><Policy Type="Service"/></Policy>)"
         R"(<Policy Id="a" Type="AntiVirus"><Policy Type="Service"/></Policy></HostCheck>)",
         "1111" + tail},
        {"a passing antispyware policy shows nowhere",
         R"(<HostCheck Version="1.0"><Policy Id="s" Type="AntiSpyware"><Policy Type="Service"/></Policy></HostCheck>)",
         "0011" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CHostCheckXml> doc;
        if (c.text != nullptr) {
            doc = std::make_unique<CHostCheckXml>();
            // The result is ignored on purpose, since one case needs a document whose parse
            // failed.
            doc->Parse(c.text);
        }
        EXPECT_EQ(Ran(doc.get()), c.status);
    }
    CHostCheckXml parsed;
    ASSERT_EQ(parsed.Parse(R"(<HostCheck Version="1.0"/>)"), 1);
    // Without a result object and an output buffer the run reports 0, even for a document that
    // parsed.
    EXPECT_EQ(RunHostCheckPolicies(&parsed, nullptr, nullptr), 0);
}

TEST_F(HostStatus, SuiteTestsNeedEveryComponentQuestionAnsweredYes) {
    // Each row after the first turns one answer to no. Component 15 is asked about for the
    // firewall alone, so switching its filter off gives 0 for the firewall and still 1 for the
    // antivirus.
    const struct {
        const char* what;
        bool installed, enabled, filterEnabled, running;
        int firewall, antivirus;
    } cases[] = {
        {"all yes", true, true, true, true, 1, 1},
        {"not installed", false, true, true, true, 0, 0},
        {"not enabled", true, false, true, true, 0, 0},
        {"the firewall's filter off", true, true, false, true, 0, 1},
        {"not running", true, true, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(utils::SetComponentState(1, c.installed, c.enabled));
        ASSERT_TRUE(utils::SetComponentState(3, c.installed, c.enabled));
        // Installed is fixed at true because that question is not asked for component 15, as the
        // recorded list below shows.
        ASSERT_TRUE(utils::SetComponentState(15, true, c.filterEnabled));
        ASSERT_TRUE(utils::SetSwitch(utils::Switch::ClientMonitorRunning, c.running));
        ASSERT_TRUE(utils::SetSwitch(utils::Switch::FirewallRunning, c.running));
        EXPECT_EQ(IsSuiteFirewallActive(), c.firewall);
        EXPECT_EQ(IsSuiteAntivirusActive(), c.antivirus);
    }

    // The questions in their order, stopping at the first no; the antivirus is asked before the firewall.
    using Asked = std::vector<std::string>;
    WriteMachineProfile(Machine("[]"));
    SuiteComponents(true, true);
    // Drops the questions recorded by the cases above, so the list holds those of this one build.
    utils::ClearComponentQuestions();
    Built();
    EXPECT_EQ(utils::ComponentQuestions(),
              (Asked{"IsComponentInstalled(1)", "IsComponentEnabled(1)", "cfg_is_kmon_running()",
                     "IsComponentInstalled(3)", "IsComponentEnabled(3)", "IsComponentEnabled(15)", "cfg_is_fw_running()"}));
    // Component 3 is installed but not enabled, so asking ends at the second question; component
    // 15 and the running state are not reached.
    ASSERT_TRUE(utils::SetComponentState(3, true, false));
    utils::ClearComponentQuestions();
    EXPECT_EQ(IsSuiteFirewallActive(), 0);
    EXPECT_EQ(utils::ComponentQuestions(), (Asked{"IsComponentInstalled(3)", "IsComponentEnabled(3)"}));
}

TEST_F(HostStatus, BuildersBracketComOnTheirThreadAndLeaveNoCache) {
    const std::string av = AntivirusProductTable[1].securityCenterGuid;
    WriteMachineProfile(SecurityCenter("[" + Instance(av, 0x1000, true) + "]", "[]", R"({"1": 0, "4": 0, "8": 0})",
                                       R"(, "replaceMachineAdapters": true)"));
    // An earlier check set COM security up on this thread; a later connect thread has no COM of its own
    // and must still see the product, and keep no COM afterwards.
    ASSERT_EQ(HostCheckInitializeSecurity(), 1);
    std::string built;
    // No real count is negative, so the check fails if the thread did not get as far as setting
    // it.
    int comAfter = -1;
    // The thread is joined before `built` and `comAfter` are read, so the captured references need
    // no locking.
    std::thread([&] {
        built = Built();
        comAfter = standin::com::ThreadInitCount();
    }).join();
    EXPECT_EQ(built, "0100,10.0.19045");
    EXPECT_EQ(comAfter, 0);
    // A thread in the other COM mode is left as it was.
    std::thread([&] {
        // This thread initializes COM itself in the multithreaded mode. The count must still be 1
        // after the build: the builder neither adds to it nor takes this initialization away.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        built = Built();
        comAfter = standin::com::ThreadInitCount();
        CoUninitialize();
    }).join();
    EXPECT_EQ(built, "0100,10.0.19045");
    EXPECT_EQ(comAfter, 1);
    // A thread that already has COM keeps its own count, and a run leaves no cached connection behind.
    const int before = standin::com::ThreadInitCount();
    // Plants a connection in the global, so the null checks below prove that the run released it
    // rather than that none was there.
    ASSERT_EQ(CoCreateInstance(CLSID_WbemAdministrativeLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<void**>(&g_pWbemLocator)),
              S_OK);  // left by an earlier run
    // Not parsed at all, so the second digit is 0 although the threads above found the antivirus
    // on the same machine.
    CHostCheckXml doc;
    EXPECT_EQ(Ran(&doc), "0000,10.0.19045");
    EXPECT_EQ(standin::com::ThreadInitCount(), before);
    EXPECT_EQ(g_pWbemLocator, nullptr);
    EXPECT_EQ(g_pSecurityCenterServices, nullptr);
}

TEST_F(HostStatus, CopiesAndSmallFunctions) {
    WriteMachineProfile(Machine("[" + Adapter("eth0", "52:54:00:00:00:02") + "]"));
    char* status = GetHostStatus();
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status, "0000,10.0.22631,52:54:00:00:00:02");
    // The returned copy belongs to the caller, and freeing null is allowed.
    FreeHostCheckString(status);
    FreeHostCheckString(nullptr);

    // Null and empty text give no string, whereas text that is not a document still gives a full
    // status with the policy digits at 0.
    EXPECT_EQ(CheckHostXmlString(nullptr), nullptr);
    EXPECT_EQ(CheckHostXmlString(""), nullptr);
    char* checked = CheckHostXmlString("not a document");
    ASSERT_NE(checked, nullptr);
    EXPECT_STREQ(checked, "0000,10.0.22631,52:54:00:00:00:02");
    std::free(checked);

    char version[36] = {};
    EXPECT_EQ(GetOsVersionString(version), 1);
    EXPECT_STREQ(version, "10.0.22631");

    IP_ADAPTER_INFO adapter{};
    // The address length decides here: the same bytes are reportable with length 6 and not with
    // length 8.
    adapter.AddressLength = 6;
    std::memcpy(adapter.Address, "\x52\x54\x00\x00\x00\x02", 6);
    EXPECT_EQ(IsReportableAdapter(&adapter), 1);
    adapter.AddressLength = 8;
    EXPECT_EQ(IsReportableAdapter(&adapter), 0);
    EXPECT_EQ(IsReportableAdapter(nullptr), 0);

    WriteMachineProfile(Machine("[]"));
    // Null rather than an empty string when there is nothing to list.
    EXPECT_EQ(GetMacAddressList(), nullptr);
}

TEST_F(HostStatus, PhModuleFlagOnlyOlderSystemsOffX64AskForTheModule) {
    // The flag is 00 just where the module matters and is absent: 5.1 and 6.1 on architecture 0.
    // Version 5.0, version 10, architecture 9 (x64) and platform 1 give 11 without it, and 6.1
    // gives 11 once the module is listed.
    const struct {
        const char* os;
        const char* modules;
        const char* flag;
    } cases[] = {
        {R"({"major": 10, "minor": 0, "architecture": 0})", "[]", "11"},
        {R"({"major": 6, "minor": 1, "architecture": 0})", "[]", "00"},
        {R"({"major": 6, "minor": 1, "architecture": 0})", R"(["kesvaph.DLL"])", "11"},
        {R"({"major": 5, "minor": 1, "architecture": 0})", "[]", "00"},
        {R"({"major": 5, "minor": 0, "architecture": 0})", "[]", "11"},
        {R"({"major": 6, "minor": 3, "architecture": 9})", "[]", "11"},
        {R"({"major": 6, "minor": 2, "platformId": 1, "architecture": 0})", "[]", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.os) + c.modules);
        WriteMachineProfile(std::string(R"({"os": )") + c.os + R"(, "modules": )" + c.modules + "}");
        char* flag = GetPhModuleFlag();
        ASSERT_NE(flag, nullptr);
        EXPECT_STREQ(flag, c.flag);
        FreeHostCheckString(flag);
        // Two digits and the terminator; both forms of the function must agree.
        char into[3] = {};
        GetPhModuleFlagInto(into);
        EXPECT_STREQ(into, c.flag);
    }
}

std::string Base64(const std::string& text) {
    // Base64 writes 4 characters for each 3 bytes begun, plus a terminator: 4 bytes of text need 4
    // * 2 + 1 = 9. The returned count leaves the terminator out, so it is not part of the string.
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

TEST_F(HostStatus, PolicyTextInStatusStringOut) {
    const std::string products = "[" + Instance("{A1}", 0x1010, false, R"(, "displayName": "First AV")") + "," +
                                 Instance("{B2}", 0x1000, true, R"(, "displayName": "Second AV")") + "]";
    // The products, firewall profiles and adapter stay the same; just the health numbers differ
    // between the Windows machines.
    const auto windows = [&](const std::string& health) {
        return SecurityCenter(products, "[]", health,
                              R"(, "firewall": {"policy2": {"domain": true, "private": true, "public": true}}, )"
                              R"("replaceMachineAdapters": true, "adapters": [)" +
                                  Adapter("eth0", "52:54:00:12:34:56") + "]");
    };
    // Entry 1 is the firewall's health, 4 the antivirus's and 8 the antispyware's, with 0 for good
    // and 2 for poor. The firewall entry is poor and no firewall product is listed, so the first
    // digit can come from the Windows Firewall profiles that are switched on.
    const std::string windowsHost = windows(R"({"1": 2, "4": 0, "8": 0})");
    // No Security Center data at all: the policies on outside products fail here, while the
    // version is still reported.
    const std::string linuxHost = R"({"replaceMachineAdapters": true})";
    const std::string anyFirewallNamedAntivirus =
        R"(<HostCheck Version="1.0"><Policy Id="fw" Type="Firewall"/>)"
        R"(<Policy Id="av" Type="AntiVirus" Target="Second AV"/></HostCheck>)";
    // Names the suite's antivirus by its identifier. As a policy target it sets the second digit,
    // although without a document the suite's own product does not count there.
    const std::string suiteAntivirusOtherFirewall =
        Base64(R"(<HostCheck Version="1.0" Interval="300"><Policy Id="fw" Type="Firewall" Target="No Such FW"/>)"
               R"(<Policy Id="av" Type="AntiVirus" Target="{C86EC76D-5A4C-40E7-BD94-59358E544D81}"/></HostCheck>)");
    // Poor antivirus health fails the first policy even though any product would do; the
    // antispyware policy passes without showing in the digits.
    const std::string anyAntivirusAndAntispyware =
        R"(<HostCheck Version="1.0"><Policy Id="av" Type="AntiVirus" Target="*"/>)"
        R"(<Policy Id="as" Type="AntiSpyware"/></HostCheck>)";
    const struct {
        const char* what;
        std::string machine;
        std::string text;
        std::string status;
    } cases[] = {
        {"Windows Firewall on, the named antivirus listed second", windowsHost, anyFirewallNamedAntivirus,
         "1101,10.0.19045,52:54:00:12:34:56"},
        {"the same policies on plain Linux", linuxHost, anyFirewallNamedAntivirus, "0001,10.0.19045"},
        {"base64: the suite's antivirus, an unlisted firewall", windowsHost, suiteAntivirusOtherFirewall,
         "0101,10.0.19045,52:54:00:12:34:56"},
        {"base64 on plain Linux: the suite decides without Security Center", linuxHost, suiteAntivirusOtherFirewall,
         "0101,10.0.19045"},
        {"any antivirus with poor health, antispyware good", windows(R"({"4": 2, "8": 0})"), anyAntivirusAndAntispyware,
         "0001,10.0.19045,52:54:00:12:34:56"},
    };
    // The suite's antivirus stays on and its firewall off for every case, so all the strings have
    // 01 as their last two digits.
    SuiteComponents(true, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        WriteMachineProfile(c.machine);
        char* status = CheckHostXmlString(c.text.c_str());
        ASSERT_NE(status, nullptr);
        EXPECT_STREQ(status, c.status.c_str());
        std::free(status);
        EXPECT_EQ(g_pWbemLocator, nullptr);
        // Checked after each case, so a leaked COM reference is pinned to the document and machine
        // that caused it.
        EXPECT_EQ(standin::com::LiveReferences(), 0);
    }
}

}  // namespace
