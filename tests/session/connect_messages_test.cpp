/*
 * Checks the rules that turn a login's error code into what the user is told, without a gateway or
 * a service. A code first selects a message id and whether reconnecting stops, then a suffix and
 * any tunnel result codes are added to the text, and a last decision settles whether an alert and
 * a box are shown. Most tests call these functions directly; the final one uses an engine, because
 * the error classes that allow a box are read from its fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tessolink/session/connect_messages.h"
#include "platform/mfc/cstring.h"
#include "tests/session/support/recording_engine.h"

namespace {

namespace ts = tessolink::session;

struct CodeRow {
    std::vector<int> codes;
    UINT messageId;  // 0: the gateway's text
    // True when the code ends automatic reconnecting, false when another try may still succeed.
    bool stop;
};

// The table of messages by code, row by row; a code no row names falls to 16966.
const std::vector<CodeRow> kRows = {
    {{-7105}, 16985, true},  {{-7211}, 16994, true},
    {{-7212}, 16997, true},  {{-7213}, 16998, true},
    {{-7203}, 16992, true},  {{-7202}, 16991, true},
    {{-7201}, 16990, true},  {{-7200}, 16989, true},
    {{-5100}, 16995, true},  {{-4005, -13, -12}, 16969, true},
    {{-4004}, 16962, true},  {{-18}, 16970, true},
    {{-8000, -8001, -8002, -8003}, 17000, false},
    {{-5029}, 16982, false}, {{-30}, 16981, false},
    {{-1111, 0, -1, -7006 + 1, -20199, -20002, -7003, -7007, -454, -8004}, 16966, false},
};

// The last row lists codes without a message of their own, such as -7005, written as -7006 + 1.
// They fall to 16966 and don't stop reconnecting.
TEST(ConnectMessages, EveryCodeOfTheTableGetsItsMessageAndItsStop) {
    for (const CodeRow& row : kRows) {
        for (int code : row.codes) {
            // Both values are tried because gateway text must not change the choice for these
            // codes; only -7006 and -455 may use it.
            for (bool hasGatewayText : {false, true}) {
                const ts::FailureMessageChoice choice = ts::ChooseFailureMessage(code, hasGatewayText);
                EXPECT_EQ(choice.messageId, row.messageId) << code;
                EXPECT_EQ(choice.stopReconnect, row.stop) << code;
            }
        }
        CString text;
        // A chosen id without a string would give the user an empty message, so each id is also
        // loaded.
        EXPECT_TRUE(text.LoadString(row.messageId)) << row.messageId << " is in the library's string table";
    }
}

TEST(ConnectMessages, TheGatewaysTextIsPreferredByMinus7006AndAlwaysTakenByMinus455) {
    // Id 0 tells the caller to use the gateway's text. -7006 has 16967 to fall back on, while -455
    // stays at 0 even when there is no text.
    EXPECT_EQ(ts::ChooseFailureMessage(-7006, true).messageId, 0u);
    EXPECT_EQ(ts::ChooseFailureMessage(-7006, false).messageId, 16967u);
    EXPECT_TRUE(ts::ChooseFailureMessage(-7006, false).stopReconnect);
    // With no text, -455's message is its suffix alone: hosts may rely on that.
    EXPECT_EQ(ts::ChooseFailureMessage(-455, false).messageId, 0u);
    EXPECT_EQ(ts::ChooseFailureMessage(-455, true).messageId, 0u);
    EXPECT_TRUE(ts::ChooseFailureMessage(-455, false).stopReconnect);
}

TEST(ConnectMessages, EnglishTextsComeFromTheStringTable) {
    // A sample of ids with their exact words. The row for 16979 also fixes the line break inside
    // the text.
    const std::vector<std::pair<UINT, std::u16string>> texts = {
        {16985, u"Token denied or timeout."},
        {16989, u"Credential or SSLVPN configuration is wrong."},
        {16976, u"Warning"},
        {16979, u"An abnormal condition is detected.\nYou need to reboot your PC to fix this issue."},
    };
    for (const auto& [messageId, english] : texts) {
        CString text;
        ASSERT_TRUE(text.LoadString(messageId));
        EXPECT_EQ(std::u16string(text.View()), english);
    }
}

TEST(ConnectMessages, TheSuffixCarriesTheGatewaysNumberOnlyForMinus455) {
    // The number replaces the code only for -455 and only when it isn't 0: 12 gives [12], 0 gives
    // (-455). With -7200 the same 12 is ignored.
    EXPECT_EQ(ts::FailureSuffix(-455, 12), u" [12]");
    EXPECT_EQ(ts::FailureSuffix(-455, 0), u" (-455)");
    EXPECT_EQ(ts::FailureSuffix(-7200, 12), u" (-7200)");
    EXPECT_EQ(ts::FailureSuffix(-20199, 0), u" (-20199)");
}

TEST(ConnectMessages, TunnelResultCodesFollowTheRebootTextRcodeFirst) {
    // The codes go on a line of their own after the text, with Rcode from the second argument and
    // Hcode from the third.
    EXPECT_EQ(ts::TunnelResultMessage(u"Reboot.", 3, 5), u"Reboot.\n(Rcode=3, Hcode=5)");
    // A gateway's text is never read as a format.
    EXPECT_EQ(ts::TunnelResultMessage(u"%s%n%d", 1, 2), u"%s%n%d\n(Rcode=1, Hcode=2)");
}

struct ReportCase {
    ts::FailureReportInputs inputs;
    bool alert;
    bool box;
};

TEST(ConnectMessages, OnlyAFailureThatStopsReconnectingIsReportedAndTheBoxNeedsAllItsConditions) {
    // Takes the conditions by position so that a case fits on one line. The third argument, stop,
    // fills noAutoReconnect.
    auto in = [](bool cancelled, bool redundant, bool stop, bool muted, bool prompts, bool promptable) {
        ts::FailureReportInputs inputs;
        inputs.cancelled = cancelled;
        inputs.redundant = redundant;
        inputs.noAutoReconnect = stop;
        inputs.muted = muted;
        inputs.allowPrompts = prompts;
        inputs.promptableError = promptable;
        return inputs;
    };
    // The first case meets all conditions, and each later one changes just one of them. Muting,
    // forbidden prompts or another kind of error cost only the box; a cancel, a redundant
    // connection or a failure that may be retried silence the alert as well.
    const std::vector<ReportCase> cases = {
        {in(false, false, true, false, true, true), true, true},
        {in(false, false, true, false, true, false), true, false},  // not a credential/host-check/QOR error
        {in(false, false, true, true, true, true), true, false},    // muted
        {in(false, false, true, false, false, true), true, false},  // prompts not allowed
        {in(true, false, true, false, true, true), false, false},   // cancelled
        {in(false, true, true, false, true, true), false, false},   // redundant
        // an automatic reconnect keeps trying after a transient error: nothing is said
        {in(false, false, false, false, true, true), false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ts::FailureReport report = ts::DecideFailureReport(cases[i].inputs);
        EXPECT_EQ(report.alert, cases[i].alert) << "case " << i;
        EXPECT_EQ(report.box, cases[i].box) << "case " << i;
    }
}

// The classes that allow the box, over the codes that reach them.
TEST(ConnectMessages, TheBoxClassesAreCredentialHostCheckAndQorSerialErrors) {
    sessiontest::RecordingEngine engine;
    // The three checks take no argument and read m_nLastError, so the code is stored first. One
    // match is enough to allow the box.
    auto promptable = [&engine](int code) {
        engine.m_nLastError = code;
        return engine.IsCredentialError() != 0 || engine.IsHostCheckError() != 0 || engine.IsQorSnError() != 0;
    };
    // A code can allow the box without having its own message: -7003 and -7007 fall to the general
    // text and still count here.
    for (int code : {-7200, -7003, -7004, -7005, -7006, -7211, -7007}) EXPECT_TRUE(promptable(code)) << code;
    for (int code : {-7105, -7203, -7213, -455, -8000, -1111, -20199}) EXPECT_FALSE(promptable(code)) << code;
    // The same -7200 passed in the loop above, so the only cause of the change is the token flag.
    engine.m_bTokenRequested = 1;
    EXPECT_FALSE(promptable(-7200)) << "a refused password after a token request is a token error";
}

}  // namespace
