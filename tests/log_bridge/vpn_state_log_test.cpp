#include "common/tessolink/runtime/vpn_state_log.h"

#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/runtime/log_bridge.h"
#include "common/tessolink/runtime/log_levels.h"
#include "platform/suite/utilsdll/test_control.h"
#include "tests/log_bridge/log_bridge_fixture.h"

namespace {

TEST(VpnStateLog, KeepsAtMost127CharactersOfEachText) {
    const std::u16string tunnel(300, u't');
    SetVpnStateLogInfo(tunnel.c_str(), u"alice", u"gw.example");
    EXPECT_EQ(std::u16string(VpnStateTunnel()), tunnel.substr(0, 127));
    EXPECT_EQ(std::u16string(VpnStateUser()), u"alice");
    SetVpnStateLogInfo(u"short", nullptr, u"");
    EXPECT_EQ(std::u16string(VpnStateTunnel()), u"short") << "a shorter text leaves nothing of the longer one";
    EXPECT_EQ(std::u16string(VpnStateUser()), u"");
    // A pair across the cut is dropped whole rather than split.
    std::u16string paired(126, u'p');
    // This character takes two UTF-16 units, at indexes 126 and 127. Keeping 127 units would leave
    // half of it behind, so the expected text ends after the 126 plain characters.
    paired += u"\U0001F511";
    SetVpnStateLogInfo(paired.c_str(), u"", u"");
    EXPECT_EQ(std::u16string(VpnStateTunnel()), std::u16string(126, u'p'));
}

TEST(VpnStateLog, SendsNothingBeforeAnyLogCall) {
    SetVpnStateLogInfo(u"Office", u"alice", u"gw.example");
    LogVpnStateEvent(kSslvpnLogError, 0, 0, kVpnStateEventId);
    EXPECT_TRUE(standin::utilsdll::LoggedEvents().empty());
    EXPECT_TRUE(standin::utilsdll::LoggerInitializations().empty()) << "the event never loads the logger";
}

TEST(VpnStateLog, SendsTheEventOnceTheLoggerIsUp) {
    SslvpnLog(kSslvpnLogInfo, "connecting");
    SetVpnStateLogInfo(u"Office", u"alice", u"gw.example");
    LogVpnStateEvent(kSslvpnLogError, 0, 12345, kVpnStateEventId);
    const auto events = standin::utilsdll::LoggedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, 96603u);
    EXPECT_EQ(events[0].reserved, -1);
    ASSERT_EQ(events[0].values.size(), 4u);
    EXPECT_EQ(events[0].values[0].key, u"vpnstate");
    EXPECT_TRUE(events[0].values[0].isNumber);
    EXPECT_EQ(events[0].values[0].number, 0);
    const std::pair<std::u16string, std::u16string> texts[] = {
        {u"vpntunnel", u"Office"}, {u"vpnuser", u"alice"}, {u"remotegw", u"gw.example"}};
    // The number sits in values[0], so texts[0] belongs to values[1], and so on.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[0].values[i + 1].key, texts[i].first);
        EXPECT_EQ(events[0].values[i + 1].text, texts[i].second);
    }
}

TEST(VpnStateLog, ALevelTheSeverityStopsSendsNothing) {
    standin::utilsdll::SetNewHandleSeverity(2);
    // The init has to succeed here. Otherwise the empty list would show a logger that is not up
    // instead of a level that was stopped.
    ASSERT_EQ(SslvpnLogInit(), 1);
    LogVpnStateEvent(kSslvpnLogError, 2, 0, kVpnStateEventId);
    EXPECT_TRUE(standin::utilsdll::LoggedEvents().empty());
}

}  // namespace
