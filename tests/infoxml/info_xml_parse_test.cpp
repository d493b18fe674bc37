/*
 * Feeds gateway replies to CSslvpnInfoXml and checks the return code together with the fields left
 * behind. ParseXml reads the login parameters from the api children of an info root, and
 * ParseXmlEx reads the session options from auth-ses children under a root of any name. The two
 * groups of fields are reset separately, so a parse of one kind must leave the other group alone.
 * Results seen here are 0 for success, -1 for a null text, -2 for no usable root, -3 for a wrong
 * root name and -10 when no salt was accepted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/tessolink/session/sslvpn_info_xml.h"
#include "tests/infoxml/logged_text.h"

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

struct InfoCase {
    const char* name;
    std::string xml;
    int result;
    std::string salt;
    DWORD flags;
    int encMethod;
    int remoteAuthTimeout;
};

TEST(InfoXmlParse, InformationReply) {
    const std::string salt31(31, 's');
    const std::string salt32(32, 't');
    // The code and the fields are independent: a reply without an accepted salt gives -10 but
    // still stores its flags and numbers. Several api elements merge attribute by attribute, so
    // the second one replaces salt and flags while encmethod stays 1 from the first. A salt of 31
    // characters is the longest accepted. In a truncated reply an attribute without its closing
    // quote is dropped, which leaves the flags at 0 in the case that ends in the middle of f.
    const InfoCase cases[] = {
        {"full reply",
         kDecl + "<info><api encmethod=\"1\" salt=\"a1b2c3\" remoteauthtimeout=\"30\" f=\"0x2004\"/></info>",
         0, "a1b2c3", 0x2004, 1, 30},
        {"empty text", "", -2, "", 0, 0, 0},
        {"not xml", "login page", -2, "", 0, 0, 0},
        {"wrong root", kDecl + "<Info><api salt=\"abc\"/></Info>", -3, "", 0, 0, 0},
        {"root without api", kDecl + "<info/>", -10, "", 0, 0, 0},
        {"other children skipped", "<info><x salt=\"no\"/><api salt=\"yes\"/></info>", 0, "yes", 0, 0, 0},
        {"no salt keeps the rest", "<info><api encmethod=\"2\" remoteauthtimeout=\"15\" f=\"4\"/></info>",
         -10, "", 4, 2, 15},
        {"salt of 31", "<info><api salt=\"" + salt31 + "\"/></info>", 0, salt31, 0, 0, 0},
        {"salt of 32 is refused", "<info><api salt=\"" + salt32 + "\" f=\"80\"/></info>", -10, "", 0x80, 0,
         0},
        {"later api overwrites",
         "<info><api salt=\"one\" f=\"4\" encmethod=\"1\"/><api salt=\"two\" f=\"200\"/></info>", 0, "two",
         0x200, 1, 0},
        {"a later long salt keeps the earlier",
         "<info><api salt=\"one\"/><api salt=\"" + salt32 + "\"/></info>", 0, "one", 0, 0, 0},
        {"truncated reply keeps what was read", kDecl + "<info><api salt=\"abc\" f=\"100\"/><api encm", 0,
         "abc", 0x100, 0, 0},
        {"truncated inside an attribute keeps the ones before", kDecl + "<info><api salt=\"abc\" f=\"1", 0,
         "abc", 0, 0, 0},
        {"clamped numbers",
         "<info><api salt=\"s\" encmethod=\"99999999999\" remoteauthtimeout=\"-99999999999\"/></info>", 0,
         "s", 0, INT_MAX, INT_MIN},
        {"atoi prefix", "<info><api salt=\"s\" remoteauthtimeout=\" 45s\"/></info>", 0, "s", 0, 0, 45},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSslvpnInfoXml info;
        EXPECT_EQ(info.ParseXml(c.xml.c_str()), c.result);
        EXPECT_EQ(std::string(info.m_szSalt), c.salt);
        EXPECT_EQ(info.m_dwFlags, c.flags);
        EXPECT_EQ(info.m_nEncMethod, c.encMethod);
        EXPECT_EQ(info.m_nRemoteAuthTimeout, c.remoteAuthTimeout);
        EXPECT_EQ(info.IsEnabled(), c.result == 0);
    }
}

// The flag word is read as the gateway writes it: hexadecimal up to the first other character, in 32 bits.
TEST(InfoXmlParse, FlagWordIsReadAsAThirtyTwoBitHexNumber) {
    // The number is read as signed and clamped: 80000000 exceeds the largest positive value and
    // becomes 0x7FFFFFFF, while -1 fits and keeps its bit pattern 0xFFFFFFFF. Text without a hex
    // digit gives 0.
    const std::pair<const char*, DWORD> cases[] = {
        {"0x2004", 0x2004},
        {"2004", 0x2004},
        {"2004zz", 0x2004},
        {"0XFF", 0xFF},
        {" 4 ", 4},
        {"+4", 4},
        {"-1", 0xFFFFFFFF},
        {"7fffffff", 0x7FFFFFFF},
        {"80000000", 0x7FFFFFFF},
        {"100000000", 0x7FFFFFFF},
        {"", 0},
        {"0x", 0},
        {"zz", 0},
    };
    for (const auto& [text, flags] : cases) {
        CSslvpnInfoXml info;
        std::string xml = "<info><api salt=\"s\" f=\"" + std::string(text) + "\"/></info>";
        // The salt alone decides success here, so an empty or unreadable flag word still returns
        // 0.
        EXPECT_EQ(info.ParseXml(xml.c_str()), 0) << text;
        EXPECT_EQ(info.m_dwFlags, flags) << text;
    }
}

TEST(InfoXmlParse, EveryParseStartsFromReset) {
    CSslvpnInfoXml info;
    ASSERT_EQ(
        info.ParseXml("<info><api salt=\"abc\" f=\"4\" encmethod=\"1\" remoteauthtimeout=\"9\"/></info>"), 0);
    info.m_dwSessionTimeout = 77;
    // A null text is refused only after the login fields were cleared, so nothing of the earlier
    // reply can be mistaken for a current one.
    EXPECT_EQ(info.ParseXml(nullptr), -1);
    EXPECT_FALSE(info.IsEnabled());
    EXPECT_EQ(info.m_dwFlags, 0u);
    EXPECT_EQ(info.m_szSalt[0], '\0');
    EXPECT_EQ(info.m_nEncMethod, 0);
    EXPECT_EQ(info.m_nRemoteAuthTimeout, 0);
    EXPECT_EQ(info.GetSessionTimeout(), 77u) << "the auth-session options are not the login's";
}

TEST(InfoXmlParse, OversizedOrDeepRepliesAreRefusedAsNoRoot) {
    std::string deep = "<info>";
    // The info root counts as a level: with 64 api elements inside it the depth is 65 and the text
    // is refused, with the 63 used further down it is 64 and passes. The elements are left
    // unclosed, which does not fail the parse.
    for (int i = 0; i < 64; ++i) deep += "<api salt=\"x\">";
    CSslvpnInfoXml info;
    EXPECT_EQ(info.ParseXml(deep.c_str()), -2);
    EXPECT_EQ(info.ParseXmlEx(deep.c_str()), -2);
    std::string deepest = "<info>";
    for (int i = 0; i < 63; ++i) deepest += "<api salt=\"x\">";
    EXPECT_EQ(info.ParseXml(deepest.c_str()), 0);

    // The spaces alone fill the whole 1048576 bytes, so the tags push the text over the limit.
    std::string huge = "<info><api salt=\"abc\"/>" + std::string(1024 * 1024, ' ') + "</info>";
    EXPECT_EQ(info.ParseXml(huge.c_str()), -2);
    EXPECT_EQ(info.ParseXmlEx(huge.c_str()), -2);
    // The log holds everything written in the run so far, so the messages are searched for and not
    // compared as a whole.
    std::string logged = infoxml_test::LoggedText();
    EXPECT_NE(logged.find("gateway XML refused: elements nested 65 deep, more than 64"), std::string::npos);
    EXPECT_NE(logged.find("gateway XML refused: more than 1048576 bytes"), std::string::npos);

    // 1024 * 1000 is 1024000 bytes, which with the surrounding tags stays below 1048576: a single
    // very long attribute is accepted as long as the whole text fits.
    std::string hugeAttribute =
        "<info><api salt=\"abc\" x=\"" + std::string(1024 * 1000, 'v') + "\"/></info>";
    EXPECT_EQ(info.ParseXml(hugeAttribute.c_str()), 0);
}

struct AuthCase {
    const char* name;
    std::string xml;
    int result;
    DWORD sessionTimeout;
    int connectWithoutReauth;
    int checkSrcIp;
};

TEST(InfoXmlParse, TunnelXmlAuthSession) {
    // The defaults are a timeout of 30, no connecting without reauthentication, and a source check
    // of 1. Attributes that are absent keep them, and several auth-ses elements merge, so one case
    // takes 1 from the first element and 7 from the second. Timeouts are clamped to the range 0 to
    // INT_MAX.
    const AuthCase cases[] = {
        {"values",
         "<sslvpn-tunnel><auth-ses tun-user-ses-timeout=\"600\" tun-connect-without-reauth=\"1\" "
         "check-src-ip=\"0\"/></sslvpn-tunnel>",
         0, 600, 1, 0},
        {"any root name", "<x><auth-ses tun-user-ses-timeout=\"5\"/></x>", 0, 5, 0, 1},
        {"no auth-ses keeps the defaults", kDecl + "<sslvpn-tunnel><ipv4/></sslvpn-tunnel>", 0, 30, 0, 1},
        {"later one overwrites",
         "<t><auth-ses tun-connect-without-reauth=\"1\"/><auth-ses check-src-ip=\"7\"/></t>", 0, 30, 1, 7},
        {"negative timeout is clamped", "<t><auth-ses tun-user-ses-timeout=\"-5\"/></t>", 0, 0, 0, 1},
        {"huge timeout is clamped", "<t><auth-ses tun-user-ses-timeout=\"99999999999\"/></t>", 0, INT_MAX, 0,
         1},
        {"empty", "", -2, 30, 0, 1},
    };
    for (const AuthCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSslvpnInfoXml info;
        // Values that differ from the defaults are planted first, so finding 30 and 0 afterwards
        // proves that ParseXmlEx resets the options itself, even when it returns -2 for an empty
        // text.
        info.m_dwSessionTimeout = 1;
        info.m_nConnectWithoutReauth = 9;
        EXPECT_EQ(info.ParseXmlEx(c.xml.c_str()), c.result);
        EXPECT_EQ(info.GetSessionTimeout(), c.sessionTimeout);
        EXPECT_EQ(info.m_nConnectWithoutReauth, c.connectWithoutReauth);
        EXPECT_EQ(info.m_nCheckSrcIp, c.checkSrcIp);
    }
    CSslvpnInfoXml info;
    EXPECT_EQ(info.ParseXmlEx(nullptr), -1);
}

TEST(InfoXmlParse, ForwardersDefaultsAndCopies) {
    CSslvpnInfoXml info;
    EXPECT_EQ(info.GetSessionTimeout(), 30u);
    EXPECT_EQ(info.m_nCheckSrcIp, 1);
    EXPECT_FALSE(info.IsEnabled());
    EXPECT_FALSE(info.IsTunnelConnectWithoutReauthentication());
    // The setter turns a nonzero argument such as 5 into 1. A value written straight into the
    // field skips that step, which is how the 2 below gets in and reads as false.
    info.SetTunnelConnectWithoutReauthentication(5);
    EXPECT_EQ(info.m_nConnectWithoutReauth, 1);
    EXPECT_TRUE(info.IsTunnelConnectWithoutReauthentication());
    info.m_nConnectWithoutReauth = 2;
    EXPECT_FALSE(info.IsTunnelConnectWithoutReauthentication()) << "only exactly 1 counts";
    info.SetTunnelConnectWithoutReauthentication(0);
    EXPECT_EQ(info.m_nConnectWithoutReauth, 0);

    ASSERT_EQ(info.ParseXml("<info><api salt=\"abc\" f=\"2200\"/></info>"), 0);
    // 90 differs from the default of 30, so a copy that failed to carry the session options over
    // would be noticed.
    info.m_dwSessionTimeout = 90;
    CSslvpnInfoXml copy(info);
    CSslvpnInfoXml assigned;
    assigned = info;
    for (const CSslvpnInfoXml* c : {&copy, &assigned}) {
        EXPECT_STREQ(c->m_szSalt, "abc");
        EXPECT_EQ(c->m_dwFlags, 0x2200u);
        EXPECT_TRUE(c->IsEnabled());
        EXPECT_EQ(c->GetSessionTimeout(), 90u);
    }
    info.ResetAuthInfo();
    EXPECT_EQ(info.GetSessionTimeout(), 30u);
    EXPECT_TRUE(info.IsEnabled()) << "ResetAuthInfo leaves the login parameters";
    info.Reset();
    EXPECT_FALSE(info.IsEnabled());
}

}  // namespace
