// The policy document: its two forms, version, interval and disabled switch, the policy list, and the run
// of the top-level policies that fills the pass flags.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "common/tessolink/hostcheck/host_check_xml.h"
#include "tests/hostcheck/machine_profile.h"
#include "tests/hostcheck/policy_fixture.h"

namespace {

using namespace tessolink::hostcheck;

// The compiled-in source directory makes the lookup independent of the directory the test is
// started from.
std::string Fixture(const std::string& name) {
    return testenv::ReadFile(std::string(TESSOLINK_SOURCE_DIR) + "/tests/fixtures/policies/" + name);
}

std::string Base64(const std::string& text) {
    // Base64 takes four characters for every three bytes begun, and EVP_EncodeBlock adds a
    // terminating zero. Four bytes of text need 4 * ((4 + 2) / 3) + 1 = 9; the returned count
    // leaves out the zero.
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

// Follows m_pNext from the first policy, so the result shows the order of the list as well as its
// content.
std::vector<std::string> TopLevelIds(const CHostCheckXml& xml) {
    std::vector<std::string> ids;
    for (const CHostCheckPolicy* policy = xml.m_pFirstPolicy; policy != nullptr; policy = policy->m_pNext) {
        ids.emplace_back(policy->m_pszId);
    }
    return ids;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(PolicyDocument, EachFormOfTheText) {
    const std::string xml = Fixture("security_tree.xml");
    ASSERT_FALSE(xml.empty());
    std::string unpadded = Base64(xml);
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    std::string deep = "<HostCheck Version=\"1.0\">";
    // The hundred elements are nested and never closed, so the depth is what this text puts to the
    // test.
    for (int i = 0; i < 100; ++i) deep += "<Policy Type=\"Service\">";
    struct Case {
        std::string text;
        int parsed;
        int error;
    };
    // Text that begins with "<" is read as XML and other text as base64. The root's name is
    // compared with case, so "hostcheck" is refused like any other wrong root. Every refusal in
    // this table ends in kPolicyXmlNoRoot, so that code does not tell bad base64 from a cut or
    // foreign document.
    const Case cases[] = {
        {xml, 1, 0},
        {Base64(xml), 1, 0},
        {unpadded, 1, 0},
        {Base64(xml) + "\r\nAAAA", 1, 0},      // decoding stops at the line break
        {" " + xml, 0, kPolicyXmlNoRoot},      // a blank first: taken as base64
        {xml.substr(0, 40), 0, kPolicyXmlNoRoot},  // cut inside the root's start tag
        {"<Other Version=\"1.0\"/>", 0, kPolicyXmlNoRoot},
        {"<hostcheck Version=\"1.0\"/>", 0, kPolicyXmlNoRoot},
        {"<!-- only a comment -->", 0, kPolicyXmlNoRoot},
        {"not base64 at all!", 0, kPolicyXmlNoRoot},
        {"", 0, kPolicyXmlNoRoot},
        {deep, 0, kPolicyXmlNoRoot},  // refused before the XML reader recurses
    };
    for (const Case& c : cases) {
        // A new object for each row keeps a policy list or an error from an earlier row out of the
        // result.
        CHostCheckXml document;
        EXPECT_EQ(document.Parse(c.text.c_str()), c.parsed) << c.text.substr(0, 80);
        EXPECT_EQ(document.m_nError, c.error) << c.text.substr(0, 80);
        EXPECT_EQ(document.m_bParsed, c.parsed == 1);
        if (c.parsed == 1) {
            // All accepted forms must yield the same five policies in the same order.
            EXPECT_EQ(TopLevelIds(document), (std::vector<std::string>{"fw1", "fw2", "as1", "av1", "file1"}));
            EXPECT_EQ(document.GetInterval(), 300);
        } else {
            EXPECT_EQ(document.m_pFirstPolicy, nullptr);
        }
    }
    CHostCheckXml document;
    EXPECT_EQ(document.Parse(nullptr), 0);
    EXPECT_EQ(document.m_nError, kPolicyXmlNoRoot);
}

TEST(PolicyDocument, VersionIntervalAndDisabled) {
    struct Case {
        const char* attributes;
        int parsed;
        int error;
        int interval;
        bool disabled;
    };
    // An empty Version, "1" and ".0" are accepted like "1.0", but a missing attribute is refused.
    // A nonzero Interval below 60 is raised to 60, so both 30 and -1 give 60, while 0 and text
    // that is no number give 0. A document refused for its version reports interval 0 even when it
    // asks for 120.
    const Case cases[] = {
        {R"(Version="1.0")", 1, 0, 0, false},
        {R"(Version="1")", 1, 0, 0, false},
        {R"(Version="")", 1, 0, 0, false},
        {R"(Version=".0")", 1, 0, 0, false},
        {R"(Version="1.1" Interval="120")", 0, kPolicyXmlBadVersion, 0, false},
        {R"(Version="2.0")", 0, kPolicyXmlBadVersion, 0, false},
        {R"(Interval="120")", 0, kPolicyXmlBadVersion, 0, false},
        {R"(Version="1.0" Interval="30")", 1, 0, 60, false},
        {R"(Version="1.0" Interval="-1")", 1, 0, 60, false},
        {R"(Version="1.0" Interval="120")", 1, 0, 120, false},
        {R"(Version="1.0" Interval="0")", 1, 0, 0, false},
        {R"(Version="1.0" Interval="often")", 1, 0, 0, false},
        {R"(Version="1.0" Disabled="yes")", 1, 0, 0, true},
        {R"(Version="1.0" Disabled="1")", 1, 0, 0, true},
        {R"(Version="1.0" Disabled="no")", 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<HostCheck ") + c.attributes + "><Policy Id=\"p\" Type=\"Service\"/></HostCheck>";
        CHostCheckXml document;
        EXPECT_EQ(document.Parse(text.c_str()), c.parsed) << c.attributes;
        EXPECT_EQ(document.m_nError, c.error) << c.attributes;
        EXPECT_EQ(document.GetInterval(), c.interval) << c.attributes;
        EXPECT_EQ(document.m_bDisabled, c.disabled) << c.attributes;
        // Every row contains one policy, so the list is empty only when the parse failed or the
        // document is disabled.
        EXPECT_EQ(document.m_pFirstPolicy != nullptr, c.parsed == 1 && !c.disabled) << c.attributes;
    }

    // A long version is cut to 31 characters; a failed parse after a good one leaves the object empty.
    CHostCheckXml document;
    // The same object is used for both parses: the interval of 90 and the policy read here must be
    // gone after the second one fails.
    ASSERT_EQ(document.Parse(R"(<HostCheck Version="1.0" Interval="90"><Policy/></HostCheck>)"), 1);
    EXPECT_EQ(document.Parse(("<HostCheck Version=\"" + std::string(40, '1') + "\"/>").c_str()), 0);
    EXPECT_EQ(document.m_nError, kPolicyXmlBadVersion);
    EXPECT_STREQ(document.m_szVersion, "");
    EXPECT_EQ(document.GetInterval(), 0);
    EXPECT_EQ(document.m_pFirstPolicy, nullptr);
    CHostCheckResult result;
    // A document that did not parse returns 0, unlike a disabled one, which also has no policies
    // but returns 1.
    EXPECT_EQ(document.DoCheckAllPolicies(&result), 0);
}

TEST(PolicyDocument, TopLevelPoliciesFillTheFlagsAndTheFirstPassingOneOfATypeDecides) {
    // The log has to be on before Parse, which writes the "Parsing Result" line looked for below.
    hostchecktest::EnableHostCheckLog();
    ASSERT_TRUE(hostchecktest::MakeFile("C:\\Windows\\notepad.exe"));
    CHostCheckXml document;
    ASSERT_EQ(document.Parse(Base64(Fixture("security_tree.xml")).c_str()), 1);
    CHostCheckResult result;
    // Without a result object the run is refused, although the document itself is valid.
    EXPECT_EQ(document.DoCheckAllPolicies(nullptr), 0);
    {
        // The caller that runs the policies holds the document's lock around the run.
        const std::lock_guard<std::recursive_mutex> hold(document.m_lock);
        // The return value of 1 says that the run took place, not that the policies passed: av1
        // and file1 both fail in it. The outcome is in the result's flags.
        ASSERT_EQ(document.DoCheckAll(7, &result), 1);
    }
    EXPECT_TRUE(result.m_bFirewall);
    EXPECT_TRUE(result.m_bAntiSpyware);
    EXPECT_FALSE(result.m_bAntiVirus);  // its file condition fails

    const std::string log = hostchecktest::HostCheckLogText();
    EXPECT_NE(log.find("Parsing Result: bRC=1, Version=1.0, VerOk=1, Interval=300, Disabled=0, nElement=6, nPolicy=5"),
              std::string::npos);
    // fw1 has already passed for the firewall type, so fw2 is skipped and must leave no DoCheck
    // line.
    EXPECT_NE(log.find("\tSkip Checking: Id=fw2"), std::string::npos);
    EXPECT_EQ(Count(log, "\tDoCheck(): Id=fw2"), 0u);
    // The three digits are the firewall, antivirus and antispyware flags after each policy: fw1
    // makes them 100, as1 makes them 101, and the failing av1 leaves them at 101.
    EXPECT_NE(log.find("\tDoCheck(): Id=fw1, Result=1, ErrorCode=0x00000000, FW/AV/AS=100"), std::string::npos);
    EXPECT_NE(log.find("\tDoCheck(): Id=as1, Result=1, ErrorCode=0x00000000, FW/AV/AS=101"), std::string::npos);
    // The parent's code carries the child's bits: av1.file reports 0x00010000, and av1 shows the
    // same bit together with 0x80000000.
    EXPECT_NE(log.find("\tDoCheck(): Id=av1, Result=0, ErrorCode=0x80010000, FW/AV/AS=101"), std::string::npos);
    EXPECT_NE(log.find("\tDoCheck(): Id=file1, Result=0, ErrorCode=0x00010000, FW/AV/AS=101"), std::string::npos);
    EXPECT_NE(log.find("\t\tDoCheckChild(): id=av1.file, rc=0, ec=0x00010000"), std::string::npos);
    EXPECT_NE(log.find("<<<<DoCheckAllPolicies() end."), std::string::npos);
}

TEST(PolicyDocument, ADisabledDocumentParsesWithoutPolicies) {
    hostchecktest::EnableHostCheckLog();
    CHostCheckXml document;
    ASSERT_EQ(document.Parse(Fixture("disabled.xml").c_str()), 1);
    EXPECT_TRUE(document.m_bDisabled);
    EXPECT_EQ(document.m_pFirstPolicy, nullptr);
    // The interval is still read from a disabled document; only its policies are left out.
    EXPECT_EQ(document.GetInterval(), 60);
    CHostCheckResult result;
    // The run succeeds with nothing to check and sets no flag, so a caller cannot take 1 as a
    // pass.
    EXPECT_EQ(document.DoCheckAllPolicies(&result), 1);
    EXPECT_FALSE(result.m_bFirewall || result.m_bAntiVirus || result.m_bAntiSpyware);
    // Zero elements shows that the children are not even counted when the document is disabled.
    EXPECT_NE(hostchecktest::HostCheckLogText().find("Disabled=1, nElement=0, nPolicy=0"), std::string::npos);

    CHostCheckXml empty;
    EXPECT_EQ(empty.Parse(""), 0);
    EXPECT_NE(hostchecktest::HostCheckLogText().find("Parsing Result: Null/Blank XML.\r\n"), std::string::npos);
}

}  // namespace
