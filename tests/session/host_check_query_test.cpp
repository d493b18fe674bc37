// The host check's texts: the policy found on a page, the parameters appended to a query, and the logon
// check that puts them together with the host status.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/tessolink/session/host_check_query.h"
#include "tests/session/support/fixed_host_check.h"
#include "tests/session/support/recording_engine.h"

namespace {

using namespace tessolink::session;

TEST(HostCheckQuery, ParametersJoinAsTheGatewayReadsThem) {
    struct Case {
        const char16_t* query;
        const char16_t* status;
        const char16_t* flag;
        const char16_t* expected;
    };
    // The joining character depends on the query: none if it is empty or ends in "?", otherwise
    // "&". Without a status the rows differ: the periodic address that ends in "?" stays as it is
    // even with a flag, while an empty query and "a=1" still get the flag.
    const Case cases[] = {
        {u"/remote/hostcheck_periodic?", u"0011,1.2", u"11", u"/remote/hostcheck_periodic?hostcheck=0011%2C1.2&check_virtual_desktop=11"},
        {u"/remote/hostcheck_periodic?", u"", u"11", u"/remote/hostcheck_periodic?"},
        {u"a=1", u"0011", u"", u"a=1&hostcheck=0011"},
        {u"", u"0011", u"", u"hostcheck=0011"},
        {u"", u"", u"00", u"check_virtual_desktop=00"},
        {u"a=1", u"", u"11", u"a=1&check_virtual_desktop=11"},
        {u"a=1", u"", u"", u"a=1"},
    };
    for (const Case& c : cases) {
        CString query(c.query);
        AppendHostCheckParameters(query, CString(c.status), CString(c.flag));
        EXPECT_EQ(std::u16string(query.View()), c.expected) << std::string(c.query, c.query + 3);
    }
}

TEST(HostCheckQuery, TheLongestStatusFitsAndALongerEncodingAddsNothing) {
    CString query(u"q?");
    AppendHostCheckParameters(query, CString(std::u16string(220, u',')), CString());
    // 2 for "q?", 10 for "hostcheck=" and 220 times 3 for the commas, each of which becomes %2C.
    EXPECT_EQ(query.GetLength(), 2 + 10 + 660) << "220 escaped characters fit the 773";
    query = u"q?";
    // 258 commas need 774 characters, one more than the 773 allowed. The value is then left out as
    // a whole instead of being cut inside an escape, while its name and the flag are still
    // appended.
    AppendHostCheckParameters(query, CString(std::u16string(258, u',')), CString(u"11"));
    EXPECT_EQ(std::u16string(query.View()), u"q?hostcheck=&check_virtual_desktop=11");
}

TEST(HostCheckQuery, ThePolicyIsTheTextUpToTheNextQuote) {
    struct Case {
        const char16_t* page;
        PolicyMarker marker;
        const char16_t* policy;
    };
    // The first row has a further quote behind the policy, so the search must stop at the next
    // one, not at the last. The last row lacks the dot before the name and therefore does not
    // count as a marker. Unless the marker is found and closed, the policy stays empty.
    const Case cases[] = {
        {u"x.CheckHostXML(\"PEhv\");\"", PolicyMarker::Found, u"PEhv"},
        {u"x.CheckHostXML(\"\")", PolicyMarker::Found, u""},
        {u"x.CheckHostXML(\"PEhv", PolicyMarker::Unclosed, u""},
        {u"CheckHostXML(\"PEhv\")", PolicyMarker::None, u""},
    };
    for (const Case& c : cases) {
        std::u16string_view policy;
        EXPECT_EQ(FindHostCheckPolicy(c.page, policy), c.marker);
        EXPECT_EQ(std::u16string(policy), c.policy);
    }
    std::string bytes;
    // Each character of the page stands for one byte: U+00C3 and U+00A9 become C3 A9, the UTF-8
    // form of one accented letter. U+4E2D is above 0xFF and fits no byte, so the conversion below
    // reports failure.
    EXPECT_TRUE(PolicyBytes(u"<a>\u00c3\u00a9</a>", bytes));
    EXPECT_EQ(bytes, "<a>\xc3\xa9</a>") << "the page's own UTF-8 bytes";
    EXPECT_FALSE(PolicyBytes(u"<a>\u4e2d</a>", bytes));
}

class LogonHostCheck : public testing::Test {
protected:
    void SetUp() override { engine.SetHostCheckSource(hostCheck); }

    // Shared with the engine, so a test can read afterwards which policies were run and how many
    // plain statuses were built. The 90 is the interval that a policy run is expected to bring.
    std::shared_ptr<sessiontest::FixedHostCheck> hostCheck =
        std::make_shared<sessiontest::FixedHostCheck>("0011,10.0.22631", 90);
    sessiontest::RecordingEngine engine;
};

TEST_F(LogonHostCheck, APolicyIsRunAndSetsTheInterval) {
    // Both texts and the interval start with old values, so the checks show that a run replaces
    // the status, empties the extra text and turns 5 into 90.
    CString status(u"old");
    CString extra(u"old");
    engine.m_nHostCheckInterval = 5;
    ASSERT_EQ(engine.DoLogonHostCheck(u"<script>hc.CheckHostXML(\"PEhv\")</script>", status, extra), 1);
    EXPECT_EQ(std::u16string(status.View()), u"0011,10.0.22631");
    EXPECT_TRUE(extra.IsEmpty()) << "the login never sends the flag";
    EXPECT_EQ(engine.m_nHostCheckInterval, 90);
    EXPECT_EQ(std::u16string(engine.m_strHostCheckXml.View()), u"PEhv");
    EXPECT_EQ(hostCheck->Policies(), std::vector<std::string>{"PEhv"});
    // A policy run and a plain status exclude each other: exactly one of the two is asked for per
    // logon check.
    EXPECT_EQ(hostCheck->PlainBuilds(), 0);
}

TEST_F(LogonHostCheck, NoOrAnEmptyPolicyGivesThePlainStatusAndNoInterval) {
    // A page without a marker and one with an empty policy must behave alike. The interval and the
    // stored policy are filled again for each page, to show that both are cleared, so that no
    // periodic reports go on under an earlier policy.
    for (const char16_t* page : {u"<html>no policy</html>", u"hc.CheckHostXML(\"\")"}) {
        engine.m_nHostCheckInterval = 60;
        engine.m_strHostCheckXml = u"PEhv";
        CString status;
        CString extra;
        ASSERT_EQ(engine.DoLogonHostCheck(page, status, extra), 1);
        EXPECT_EQ(std::u16string(status.View()), u"0011,10.0.22631");
        EXPECT_EQ(engine.m_nHostCheckInterval, 0);
        EXPECT_TRUE(engine.m_strHostCheckXml.IsEmpty());
    }
    EXPECT_EQ(hostCheck->PlainBuilds(), 2);
    EXPECT_TRUE(hostCheck->Policies().empty());
}

TEST_F(LogonHostCheck, AnUnclosedPolicyFailsAndAPolicyThatCannotBeNarrowedRunsAsUnparsable) {
    CString status;
    CString extra;
    EXPECT_EQ(engine.DoLogonHostCheck(u"hc.CheckHostXML(\"PEhv", status, extra), 0);
    EXPECT_TRUE(status.IsEmpty());
    // Neither a policy run nor a plain build took place: the unclosed marker fails before the host
    // check is asked at all.
    EXPECT_EQ(hostCheck->PlainBuilds() + static_cast<int>(hostCheck->Policies().size()), 0);

    // The policy is found and closed, but U+4E2D cannot be turned into a byte. In contrast to the
    // unclosed marker this does not fail the login: the host check runs with "(none)" recorded in
    // place of a policy, and a status is still returned.
    ASSERT_EQ(engine.DoLogonHostCheck(u"hc.CheckHostXML(\"<a>\u4e2d</a>\")", status, extra), 1);
    EXPECT_EQ(hostCheck->Policies(), std::vector<std::string>{"(none)"});
    EXPECT_EQ(std::u16string(status.View()), u"0011,10.0.22631") << "a report still goes";
}

}  // namespace
