// One periodic host-check report against the gateway double: what it asks for and what counts as success.
#include "tests/session/request/periodic_host_check_fixture.h"

namespace requesttest {
namespace {

// Calls DoPeriodicHostCheck on the test's own thread, so neither the clock's mode nor the
// host-check thread plays a part. The result follows the reply's body: the empty page and the 500,
// which has an empty body too, give 0 although the request did go out.
TEST_F(PeriodicHostCheckTest, AReportSendsTheFreshStatusAndFlagAndSucceedsOnlyOnABody) {
    struct Case {
        std::string status, flag;
        peers::GatewayReply reply;
        std::string target;
        int result;
    };
    const std::string withStatus = std::string(kPeriodic) + "?hostcheck=" + kEncodedStatus;
    const Case cases[] = {
        {kStatus, "11", Page("<html>ok</html>"), withStatus + "&check_virtual_desktop=11", 1},
        {kStatus, "", Page("<html>ok</html>"), withStatus, 1},
        {"", "11", Page("<html>ok</html>"), std::string(kPeriodic) + "?", 1},  // no flag after a bare '?'
        {kStatus, "00", Page(""), withStatus + "&check_virtual_desktop=00", 0},
        {kStatus, "11", Status(500), withStatus + "&check_virtual_desktop=11", 0},
    };
    for (const Case& c : cases) {
        // A new check for each case keeps Policies() below down to the one policy that this report
        // ran.
        UseHostCheck(c.status, c.flag);
        gateway_->Reply(kPeriodic, c.reply);
        engine_->m_nHostCheckInterval = 60;
        // The double keeps its requests across the cases, so the count must grow before back() can
        // be taken for this case's report.
        const size_t before = gateway_->RequestCount();
        int error = 7;
        EXPECT_EQ(engine_->DoPeriodicHostCheck(error), c.result) << c.target;
        EXPECT_EQ(error, 7) << "untouched by a report that was sent";
        const std::vector<peers::RecordedRequest> seen = gateway_->Requests();
        ASSERT_GT(seen.size(), before);
        EXPECT_EQ(seen.back().method, "GET");
        EXPECT_EQ(seen.back().target, c.target);
        EXPECT_EQ(hostCheck_->Policies(), std::vector<std::string>{"PEhvc3RDaGVjay8+"}) << "the stored policy, run anew";
        EXPECT_EQ(engine_->m_nHostCheckInterval, 60) << "the interval is not read again";
    }
}

TEST_F(PeriodicHostCheckTest, NoReportWithoutIntervalPolicyOrConnection) {
    struct Case {
        int interval;
        const char16_t* policy;
        bool connection;
        int error;
    };
    // Each case spoils one condition and leaves the other two good. The one without a connection
    // has to come last: CloseHandles clears the handles and nothing in the loop opens them again.
    for (const Case& c : {Case{0, u"PEhv", true, -99901}, Case{30, u"", true, -99901}, Case{30, u"PEhv", false, -99902}}) {
        engine_->m_nHostCheckInterval = c.interval;
        engine_->m_strHostCheckXml = c.policy;
        if (!c.connection) CloseHandles();
        int error = 0;
        EXPECT_EQ(engine_->DoPeriodicHostCheck(error), 0);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(gateway_->RequestCount(), 0u);
}

}  // namespace
}  // namespace requesttest
