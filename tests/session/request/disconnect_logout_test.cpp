// The disconnect's gateway logout against the gateway double: a reply with a body lets the WinHTTP
// handles go at once; an empty reply leaves them for the next login.
#include "tests/session/request/request_fixture.h"

namespace requesttest {
namespace {

TEST_F(RequestTest, TheDisconnectLogsOutAndClosesTheHandlesOnlyAfterAnAnswer) {
    struct Case {
        std::string body;
        bool closed;
    };
    for (const Case& c : {Case{"<html>bye</html>", true}, Case{"", false}}) {
        Serve("server");
        gateway_->Reply("/remote/logout", Page(c.body));
        engine_->m_nHostCheckInterval = 30;
        engine_->ForceDisconnect(1);  // no tunnel service: only the clean-up takes effect
        const std::vector<peers::RecordedRequest> seen = gateway_->Requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().method, "GET");
        EXPECT_EQ(seen.back().path, "/remote/logout");
        EXPECT_EQ(engine_->m_hConnect == nullptr, c.closed) << c.body;
        EXPECT_EQ(engine_->m_hSession == nullptr, c.closed) << c.body;
        EXPECT_EQ(engine_->m_nHostCheckInterval, 0) << "the periodic host check is stopped";
    }
}

}  // namespace
}  // namespace requesttest
