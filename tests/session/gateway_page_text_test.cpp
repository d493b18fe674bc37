// The gateway's page texts as the login reads them: error comments and their tables, the extraction
// helpers, the masking of logged requests and the kept error text.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/session/gateway_error_comment.h"
#include "common/tessolink/session/login_page_text.h"

namespace {

using namespace tessolink::session;

struct CommentCase {
    const char* name;
    std::string page;
    // 1 means that a comment applied, even if its message is empty; 0 means that none did.
    int found;
    std::string message;
    // Unsigned, so a negative number from the page wraps: -37 is reported as 4294967259.
    DWORD number;
};

// Failures show the short row name instead of the whole page.
void PrintTo(const CommentCase& c, std::ostream* out) { *out << c.name; }

class ErrorCommentTest : public testing::TestWithParam<CommentCase> {};

// The forms are tried in a fixed order, message, number, then key, wherever they stand in the
// page. A message without its closing marker and a number of 0 both count as absent, so the search
// moves on to the next form.
TEST_P(ErrorCommentTest, ReadsTheFirstFormThatApplies) {
    const CommentCase& c = GetParam();
    // Both outputs start with leftovers, so the rows that expect an empty message and 0 prove that
    // the parser resets them even when it finds nothing.
    std::string message = "stale";
    DWORD number = 77;
    EXPECT_EQ(ParseGatewayErrorComment(c.page, message, &number), c.found);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(number, c.number);
}

// Number 5013 shares its text with 5012, so the expected text is read from the table instead of
// being repeated here.
const std::string kHostCheckText = GetSslvpnErrnoMessage(5012);

// Percent signs must come through as plain text, as in "Bad % password %s", so the message is not
// treated as a format. An unknown number gives the general sentence and is still reported as the
// number; an unknown key is appended to that sentence in parentheses. A number too large for an
// int becomes 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Pages, ErrorCommentTest,
    testing::Values(
        CommentCase{"None", "<html>nothing</html>", 0, "", 0},
        CommentCase{"Message", "x<!--sslvpnerrmsg=Bad % password %s-->y", 1, "Bad % password %s", 0},
        // An empty message is found but is no error, and hides the number and key after it.
        CommentCase{"EmptyMessageHidesTheRest", "<!--sslvpnerrmsg=--><!--sslvpnerrno=4202-->", 1, "", 0},
        CommentCase{"MessageBeforeNumber", "<!--sslvpnerrno=4202--><!--sslvpnerrmsg=m-->", 1, "m", 0},
        CommentCase{"KnownNumber", "<!--sslvpnerrno=4202-->", 1, "Web session ID is invalid.", 4202},
        CommentCase{"NegativeNumber", "<!--sslvpnerrno=-37-->", 1, "Permission denied.", static_cast<DWORD>(-37)},
        CommentCase{"SameTextTwice", "<!--sslvpnerrno=5013-->", 1, kHostCheckText, 5013},
        CommentCase{"UnknownNumber", "<!--sslvpnerrno=9999-->", 1, "Unable to establish the VPN connection.", 9999},
        CommentCase{"HugeNumberClamps", "<!--sslvpnerrno=99999999999999999999-->", 1,
                    "Unable to establish the VPN connection.", 2147483647u},
        CommentCase{"ZeroGoesOnToTheKey", "<!--sslvpnerrno=0--><!--sslvpnerrmsgkey=sslvpn_login_unknown_user-->",
                    1, "Unknown user.", 0},
        CommentCase{"ZeroAlone", "<!--sslvpnerrno=0-->", 0, "", 0},
        CommentCase{"KnownKey", "<!--sslvpnerrmsgkey=sslvpn_logindisable_errmsg-->", 1,
                    "Too many bad login attempts. Please try again in a few minutes.", 0},
        CommentCase{"KeyCaseMatters", "<!--sslvpnerrmsgkey=SSLVPN_LOGIN_UNKNOWN_USER-->", 1,
                    "Unable to establish the VPN connection. (SSLVPN_LOGIN_UNKNOWN_USER)", 0},
        CommentCase{"UnknownKey", "<!--sslvpnerrmsgkey=foo-->", 1, "Unable to establish the VPN connection. (foo)", 0},
        CommentCase{"UnterminatedMessage", "<!--sslvpnerrmsg=never ends", 0, "", 0},
        CommentCase{"UnterminatedMessageThenKey", "<!--sslvpnerrmsgkey=foo--><!--sslvpnerrmsg=x", 1,
                    "Unable to establish the VPN connection. (foo)", 0}));

TEST(ErrorTablesTest, EveryRowAndNothingElse) {
    struct Row {
        int number;
        const char* text;
    };
    for (Row row : {Row{-37, "Permission denied."}, Row{4100, "Unknown reason error."},
                    Row{4101, "Failed memory allocation."},
                    Row{4102, "HTTPS connection is required for remote access."},
                    Row{4106, "System is busy. Please try again later."},
                    Row{4201, "There is no more idle session."}, Row{4202, "Web session ID is invalid."}}) {
        EXPECT_STREQ(GetSslvpnErrnoMessage(row.number), row.text) << row.number;
    }
    // A miss gives an empty string, not null, so the result can be compared directly; the general
    // sentence comes from ParseGatewayErrorComment. 4103 lies between the known 4102 and 4106, so
    // the numbers are looked up one by one, not as a range.
    EXPECT_STREQ(GetSslvpnErrnoMessage(0), "");
    EXPECT_STREQ(GetSslvpnErrnoMessage(4103), "");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage(nullptr), "");
    // A key must match in full: this is only the common beginning of several known keys.
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_"), "");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_no_matching_policy"), "No matching credentials were found.");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_insufficient_credential"),
                 "Insufficient credential(s). Please check the password, client certificate, etc.");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_permission_denied"), "Permission denied.");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_password_expired"), "Password has expired.");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_change_password_failed"), "Failed to change password.");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_loginexpire_expiremsg"), "Your session has expired.");
    EXPECT_STREQ(GetSslvpnErrMsgKeyMessage("sslvpn_login_unknown_reason"), "Unknown reason.");
}

TEST(GatewayErrorTextTest, KeepsAtMostTheLimitWithoutHalfAPair) {
    // The limit applies to the decoded text: the two bytes C3 A9 become one character.
    EXPECT_EQ(std::u16string(GatewayErrorTextOfUtf8("Caf\xC3\xA9").View()), u"Caf\u00E9");
    std::string longText(2000, 'a');
    EXPECT_EQ(GatewayErrorTextOfUtf8(longText).GetLength(), kGatewayErrorMaxLength);
    // A pair that would straddle the limit is dropped whole.
    std::string straddling(kGatewayErrorMaxLength - 1, 'a');
    // These four bytes are one code point that takes two UTF-16 units, and only one unit is free.
    // The text ends before it, and "tail" is not moved up to fill the gap.
    straddling += "\xF0\x9F\x98\x80tail";
    CString kept = GatewayErrorTextOfUtf8(straddling);
    EXPECT_EQ(kept.GetLength(), kGatewayErrorMaxLength - 1);
}

TEST(MaskCredentialsTest, MasksTheFirstValueOfEachKey) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // Each masked character becomes one "*", so "bob" turns into "***" and the text keeps its
    // length. A value ends at "&", at "?" or at the end of the text, which is why "a?b" becomes
    // "*?b". "credential2" is a key of its own and is not covered by "credential".
    for (Case c : {Case{u"realm=r&username=bob&credential=pw&x=1", u"realm=r&username=***&credential=**&x=1"},
                   Case{u"credential=secret", u"credential=******"},
                   Case{u"credential=", u"credential="},
                   Case{u"username=a?b&username=again", u"username=*?b&username=again"},
                   Case{u"username=ab&grpname=g&credential2=c2", u"username=**&grpname=*&credential2=**"},
                   Case{u"nothing here", u"nothing here"}}) {
        CString text(c.in);
        MaskCredentialsInLogText(text);
        // The input's length identifies the failing row; it differs for every row in this list.
        EXPECT_EQ(std::u16string(text.View()), std::u16string(c.out)) << std::u16string(c.in).size();
    }
}

TEST(ExtractTest, TextBetweenMarkers) {
    // The preset text shows that a failed extraction leaves the output alone. With several pairs
    // in the text, the first one is taken.
    CString out(u"untouched");
    EXPECT_EQ(ExtractBetweenW(CString(u"a[x]b[y]"), u"[", u"]", out), 1);
    EXPECT_EQ(std::u16string(out.View()), u"x");
    out = u"untouched";
    EXPECT_EQ(ExtractBetweenW(CString(u"a]b[x"), u"[", u"]", out), 0);  // the end must follow the start
    EXPECT_EQ(ExtractBetweenW(CString(u"ab"), u"[", u"]", out), 0);
    EXPECT_EQ(std::u16string(out.View()), u"untouched");

    // Every byte becomes one character, so gateway bytes come back out unchanged.
    CString field;
    // These bytes are not valid UTF-8, so decoding them would lose data. Each one is widened by
    // value instead: 0xE9 becomes U+00E9.
    EXPECT_EQ(ExtractFieldA(std::string("v='\xE9\xFF\x01'"), "v='", "'", field), 1);
    EXPECT_EQ(std::u16string(field.View()), std::u16string(u"\u00E9\u00FF\u0001"));
    std::string narrow = "kept";
    EXPECT_EQ(ExtractBetweenA("k=v;", "k=", ";", narrow), 1);
    EXPECT_EQ(narrow, "v");
    // Without the end marker the rest of the text is not taken as the value, and the earlier "v"
    // remains.
    EXPECT_EQ(ExtractBetweenA("k=v", "k=", ";", narrow), 0);
    EXPECT_EQ(narrow, "v");
}

TEST(HiddenInputTest, OnlyANonEmptyValueCounts) {
    // Besides one good field, the page has an empty value, a field in lower case and a value
    // without its closing quote; each of these must count as not found.
    CString page(u"<INPUT TYPE=\"hidden\" NAME=\"reqid\" VALUE=\"42\"><INPUT TYPE=\"hidden\" NAME=\"grp\" VALUE=\"\">"
                 u"<input type=\"hidden\" name=\"magic\" value=\"m\"><INPUT TYPE=\"hidden\" NAME=\"open\" VALUE=\"x");
    CString out;
    EXPECT_EQ(GetHiddenInputValue(page, u"reqid", out), 1);
    EXPECT_EQ(std::u16string(out.View()), u"42");
    EXPECT_EQ(GetHiddenInputValue(page, u"grp", out), 0);
    EXPECT_EQ(GetHiddenInputValue(page, u"magic", out), 0);  // the marker is case-sensitive
    EXPECT_EQ(GetHiddenInputValue(page, u"open", out), 0);
    // "req" is only the start of "reqid": the name has to match up to its closing quote.
    EXPECT_EQ(GetHiddenInputValue(page, u"req", out), 0);
}

// The caller owns the copy and releases it with free(). A null input still gives an allocated,
// empty string, which must be freed as well.
TEST(DupWideAsUtf8Test, CopiesAndNeverFailsOnEmpty) {
    char* copy = DupWideAsUtf8(u"\u00E9t\u00E9");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "\xC3\xA9t\xC3\xA9");
    free(copy);
    copy = DupWideAsUtf8(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "");
    free(copy);
}

}  // namespace
