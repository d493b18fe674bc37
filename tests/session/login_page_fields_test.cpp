// The fields the login takes from the gateway's pages (tunnel page, tunnel XML, login page), the
// time-out rules and the login body with its limits.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/session/login_body.h"
#include "common/tessolink/session/tunnel_page.h"

namespace {

using namespace tessolink::session;

// The smallest page that passes each required step: a cookie_str with its closing quote and a
// Text6 input with its closing quote. The version line and text7 are extras, and the newline after
// the 7 matters, because a version with no line end after it is read as 0.
const std::u16string kGoodPage =
    u"<html>cookie_str='abc';\n<input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"t6\">\n"
    u"kesvasslvpn.KVGversion = 7\n<input type=\"hidden\" name=\"text7\" value=\"1\"></html>";

int Read(const std::u16string& page, TunnelPageFields& fields) {
    return ReadTunnelPage(CString(page), CString(u"192.0.2.7"), 443, fields);
}

TEST(TunnelPageTest, TakesTheTunnelParameters) {
    TunnelPageFields fields;
    ASSERT_EQ(Read(kGoodPage, fields), 0);
    EXPECT_EQ(std::u16string(fields.tunnelArgument.View()), u"192.0.2.7:443?abc");
    EXPECT_EQ(std::u16string(fields.text6.View()), u"t6");
    EXPECT_EQ(fields.gatewayVersion, 7);
    EXPECT_EQ(fields.text7, 1);
    EXPECT_FALSE(fields.disableSavePassword);
    EXPECT_FALSE(fields.limitUser);
}

struct PageCase {
    const char* name;
    std::u16string page;
    int result;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class TunnelPageErrorTest : public testing::TestWithParam<PageCase> {};

TEST_P(TunnelPageErrorTest, GivesTheStepsCode) {
    TunnelPageFields fields;
    EXPECT_EQ(Read(GetParam().page, fields), GetParam().result);
}

// Each required field has two codes, one for a missing start and one for a missing closing quote:
// -14 and -15 for the cookie, -16 and -17 for Text6. LockedOut puts its text before a page that
// would otherwise give 0, so -18 has to win over a successful read. LowerText6 shows that the
// input tag matches in lower case too, and that the value needs its closing quote but not the
// tag's closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Pages, TunnelPageErrorTest,
    testing::Values(PageCase{"LockedOut", u"x Too many bad login attempts " + kGoodPage, -18},
                    // At the very start the lock-out text does not count.
                    PageCase{"LockedOutAtStart", u"Too many bad login attempts" + kGoodPage, 0},
                    PageCase{"NoCookie", u"<input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"t\">", -14},
                    PageCase{"CookieUnterminated", u"cookie_str='abc", -15},
                    PageCase{"NoText6", u"cookie_str='abc'", -16},
                    PageCase{"Text6Unterminated", u"cookie_str='abc' <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"t",
                             -17},
                    PageCase{"LowerText6", u"cookie_str='a' <input type=\"hidden\" NAME=\"text6\" VALUE=\"t\"", 0}));

TEST(TunnelPageTest, VersionText7AndFlags) {
    struct Case {
        std::u16string tail;
        int version;
        int text7;
        bool disableSave;
        bool limitUser;
    };
    // Text6 is present but empty here, which is a valid value and not the -16 case, so each tail
    // below is judged on a page that reads with 0.
    const std::u16string head = u"cookie_str='c' <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"\"> ";
    // A version counts only when a line end follows the digits: "= 5" at the end of the page stays
    // 0, "= 5\r\n" gives 5. A number too large for an int is held at 2147483647. For text7 only a
    // closed "1" gives 1; "2" and an unterminated "1" both leave 0.
    for (const Case& c : {Case{u"kesvasslvpn.KVGversion = 5", 0, 0, false, false},
                          Case{u"kesvasslvpn.KVGversion = 5\r\n", 5, 0, false, false},
                          Case{u"kesvasslvpn.KVGversion = 99999999999\n", 2147483647, 0, false, false},
                          Case{u"<INPUT TYPE=\"HIDDEN\" NAME=\"TEXT7\" VALUE=\"1\">", 0, 1, false, false},
                          Case{u"<input type=\"hidden\" name=\"text7\" value=\"2\">", 0, 0, false, false},
                          Case{u"<input type=\"hidden\" name=\"text7\" value=\"1", 0, 0, false, false},
                          Case{u"kesvasslvpn.DisableSavePassword = 1;<!--kvg limit user-->", 0, 0, true, true},
                          Case{u"kesvasslvpn.DisableSavePassword = 0", 0, 0, false, false}}) {
        // Made anew for each case, so an expected 0 or false can't be hidden or faked by what an
        // earlier page left behind.
        TunnelPageFields fields;
        ASSERT_EQ(Read(head + c.tail, fields), 0);
        EXPECT_EQ(fields.gatewayVersion, c.version);
        EXPECT_EQ(fields.text7, c.text7);
        EXPECT_EQ(fields.disableSavePassword, c.disableSave);
        EXPECT_EQ(fields.limitUser, c.limitUser);
    }
}

TEST(TunnelPageTest, GatewayBytesComeBackUnchanged) {
    TunnelPageFields fields;
    std::u16string page = u"cookie_str='\u00E9\u00FF%' <input TYPE=\"hidden\" NAME=\"Text6\" VALUE=\"\u00A0\">";
    // The caller supplies the brackets of an IPv6 address; they appear in the argument as given,
    // followed by the colon and port.
    ASSERT_EQ(ReadTunnelPage(CString(page), CString(u"[2001:db8::1]"), 10443, fields), 0);
    EXPECT_EQ(std::u16string(fields.tunnelArgument.View()), u"[2001:db8::1]:10443?\u00E9\u00FF%");
    EXPECT_EQ(std::u16string(fields.text6.View()), u"\u00A0");
}

TEST(TunnelXmlTest, Facts) {
    TunnelXmlFacts facts = ReadTunnelXml("<sslvpn-tunnel><ipv6></ipv6><auth-ses/></sslvpn-tunnel>");
    EXPECT_TRUE(facts.offersIpv6);
    EXPECT_TRUE(facts.hasAuthSession);
    EXPECT_FALSE(facts.addressError);
    EXPECT_FALSE(ReadTunnelXml("<ipv6>").offersIpv6);  // at the very start it does not count
    // An error in either address family is enough to set the flag, while a real address in the
    // same attribute leaves it clear.
    EXPECT_TRUE(ReadTunnelXml("<x><assigned-addr ipv4='error'/>").addressError);
    EXPECT_TRUE(ReadTunnelXml("<x><assigned-addr ipv6='error'/>").addressError);
    EXPECT_FALSE(ReadTunnelXml("<x><assigned-addr ipv4='10.0.0.1'/>").addressError);
}

TEST(LoginPageTest, Facts) {
    // The code field is recognised both with bare attributes, as here, and with quoted ones, as in
    // the next page. The time-out is read out of an HTML comment inside the page.
    LoginPageFacts facts = ReadLoginPage("<form><input name=code id=code><!--remoteauthtimeout=120-->",
                                         "Content-Type: text/html; charset=utf-8");
    EXPECT_TRUE(facts.codeField);
    EXPECT_TRUE(facts.utf8);
    EXPECT_TRUE(facts.hasAuthTimeout);
    EXPECT_EQ(facts.authTimeout, 120);

    facts = ReadLoginPage("x name=\"code\" id=\"code\">", "Content-Type: text/html; charset=UTF-8");
    EXPECT_TRUE(facts.codeField);
    EXPECT_TRUE(facts.utf8);
    facts = ReadLoginPage("name=code id=code>", "Content-Type: text/html; charset=iso-8859-1");
    EXPECT_FALSE(facts.codeField);  // at the very start it does not count
    EXPECT_FALSE(facts.utf8);
    EXPECT_FALSE(facts.hasAuthTimeout);
    // Only the spellings utf-8 and UTF-8 are accepted in these cases; the mixed Utf-8 is not, so
    // the match is not simply case-blind.
    EXPECT_FALSE(ReadLoginPage("x", "charset=Utf-8").utf8);
}

TEST(AuthTimeoutTest, InformationAndLoginPageRules) {
    // Values up to and including 30 mean no override and give 0, 31 is the first taken as it is,
    // and anything above 300 is cut to 300. As unsigned, -5 is 4294967291 and so lands on the cap.
    EXPECT_EQ(InfoAuthTimeoutSeconds(0), 0);
    EXPECT_EQ(InfoAuthTimeoutSeconds(20), 0);
    EXPECT_EQ(InfoAuthTimeoutSeconds(30), 0);
    EXPECT_EQ(InfoAuthTimeoutSeconds(31), 31);
    EXPECT_EQ(InfoAuthTimeoutSeconds(500), 300);
    EXPECT_EQ(InfoAuthTimeoutSeconds(-5), 300);  // compared unsigned: a negative value is large

    // The page's value counts only if the information value is not 0 and the page carried the
    // comment. It then goes through the same limits: 200 stays, 900 becomes 300, 30 becomes 0.
    // Being compared signed, -900 falls below the lower limit instead of reaching the cap.
    LoginPageFacts page;
    page.hasAuthTimeout = true;
    page.authTimeout = 200;
    EXPECT_EQ(LoginPageAuthTimeoutSeconds(20, page), 200);  // a small info value still enables the comment
    EXPECT_EQ(LoginPageAuthTimeoutSeconds(0, page), 0);
    page.authTimeout = 900;
    EXPECT_EQ(LoginPageAuthTimeoutSeconds(20, page), 300);
    page.authTimeout = -900;  // compared signed
    EXPECT_EQ(LoginPageAuthTimeoutSeconds(20, page), 0);
    page.authTimeout = 30;
    EXPECT_EQ(LoginPageAuthTimeoutSeconds(20, page), 0);
    page.hasAuthTimeout = false;
    // 100 would be accepted by the limits, so the 0 can come only from the cleared hasAuthTimeout.
    page.authTimeout = 100;
    EXPECT_EQ(LoginPageAuthTimeoutSeconds(20, page), 0);
}

std::u16string Body(const LoginBodyInputs& inputs) { return std::u16string(BuildLoginBody(inputs).View()); }

TEST(LoginBodyTest, Forms) {
    LoginBodyInputs in;
    in.user = u"b\u00F6b";
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, \xB6b would be read as one escape.
    in.userUtf8 = "b\xC3\xB6" "b";
    in.password = u"p w&";
    in.passwordUtf8 = "p w&";
    EXPECT_EQ(Body(in), u"username=b%F6b&credential=p%20w%26&just_logged_in=1&redir=%2Fremote%2Findex");
    // The UTF-8 page switches the user name from the wide text (%F6) to the UTF-8 bytes (%C3%B6).
    // The realm goes in front of the user name, and its own ampersand is escaped to %26 so that it
    // can't start a new field.
    in.utf8Page = true;
    in.codeField = true;
    in.realm = u"my realm&x";
    EXPECT_EQ(Body(in), u"realm=my%20realm%26x&username=b%C3%B6b&credential=p%20w%26"
                        u"&just_logged_in=1&redir=%2Fremote%2Findex&ajax=1");
}

TEST(LoginBodyTest, AValueOverItsLimitGoesOutEmpty) {
    // 170 characters that each need three: 510 plus the terminator fits 511, one more does not.
    std::u16string fits(170, u' ');
    std::u16string over(171, u' ');
    std::string fitsUtf8(170, ' ');
    LoginBodyInputs in;
    in.user = u"u";
    in.userUtf8 = "u";
    in.password = fits.c_str();
    in.passwordUtf8 = fitsUtf8.c_str();
    std::u16string encoded;
    for (int i = 0; i < 170; ++i) encoded += u"%20";
    EXPECT_EQ(Body(in), u"username=u&credential=" + encoded + u"&just_logged_in=1&redir=%2Fremote%2Findex");
    // Only the wide password grows, to 171 * 3 = 513 encoded characters; passwordUtf8 still fits.
    // The empty credential therefore also shows that the wide text is the one used while utf8Page
    // is unset.
    in.password = over.c_str();
    EXPECT_EQ(Body(in), u"username=u&credential=&just_logged_in=1&redir=%2Fremote%2Findex");
    std::u16string longRealm(342, u' ');  // 1026 encoded characters
    in.realm = longRealm.c_str();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The key realm= still goes out when its value is dropped.
    EXPECT_EQ(Body(in).rfind(u"realm=&username=u&", 0), 0u);
}

TEST(LoginBodyTest, Utf8OfWideIntoAWipingString) {
    SecureString out("old");
    // Covers UTF-8 sequences of one, two, three and four bytes, the last from a surrogate pair,
    // and shows that the old content is replaced, not appended to.
    Utf8OfWide(u"a\u00E9\u20AC\U0001F600", out);
    EXPECT_EQ(std::string(out), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    Utf8OfWide(std::u16string(1, static_cast<char16_t>(0xD800)), out);
    EXPECT_EQ(std::string(out), "\xEF\xBF\xBD");
}

}  // namespace
