// The user name in the gateway's portal reply after a single-sign-on login: the search for the key,
// its codes, the closing quote that is not escaped, the decoded escapes and the tunnel service's limit.
#include <gtest/gtest.h>

#include <string>

#include "common/tessolink/session/saml_login.h"

namespace {

using namespace tessolink::session;

struct NameCase {
    const char* name;
    std::string portal;
    int code;
    std::u16string user;  // when the code is 0
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class SamlUserNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SamlUserNameTest, ReadsTheNameOrSaysWhyNot) {
    const NameCase& c = GetParam();
    std::u16string user = u"untouched";
    EXPECT_EQ(ReadSamlUserName(c.portal, user), c.code);
    EXPECT_EQ(user, c.code == 0 ? c.user : u"untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SamlUserNameTest,
    testing::Values(
        NameCase{"SpacesSkipped", "{\"user\":  \"alice\"}", 0, u"alice"},
        NameCase{"NotPureJson", "<html>var p = {\"id\":3,\"user\":\"bob\"};</html>", 0, u"bob"},
        NameCase{"FirstKeyCounts", "{\"user\":\"a\",\"user\":\"b\"}", 0, u"a"},
        NameCase{"EmptyName", "{\"user\":\"\"}", 0, u""},
        NameCase{"NoKey", "{\"username\": \"alice\"}", kSamlNoUserKey, u""},
        NameCase{"KeyWithSpaceBeforeColon", "{\"user\" : \"alice\"}", kSamlNoUserKey, u""},
        NameCase{"OnlySpaces", "{\"user\":   ", kSamlOnlySpaces, u""},
        NameCase{"TabIsNotSkipped", "{\"user\":\t\"alice\"}", kSamlUserNotString, u""},
        NameCase{"Number", "{\"user\":5}", kSamlUserNotString, u""},
        NameCase{"Null", "{\"user\":null}", kSamlUserNotString, u""},
        NameCase{"Unterminated", "{\"user\":\"alice", kSamlUserUnterminated, u""},
        NameCase{"OnlyAnEscapedQuoteCloses", "{\"user\":\"al\\\"ice", kSamlUserUnterminated, u""},
        NameCase{"TrailingBackslash", "{\"user\":\"alice\\", kSamlUserUnterminated, u""},
        NameCase{"DomainBackslash", "{\"user\":\"CORP\\\\alice\"}", 0, u"CORP\\alice"},
        NameCase{"EscapedQuoteInside", "{\"user\":\"al\\\"x\\\"ice\"}", 0, u"al\"x\"ice"},
        NameCase{"SlashAndControls", "{\"user\":\"a\\/b\\tc\\nd\\be\\ff\\rg\"}", 0, u"a/b\tc\nd\be\ff\rg"},
        NameCase{"UnicodeEscapes", "{\"user\":\"J\\u00e9r\\u00D4me \\u4e2d\"}", 0, u"J\u00e9r\u00d4me \u4e2d"},
        NameCase{"SurrogatePair", "{\"user\":\"\\ud83d\\ude00!\"}", 0, u"\U0001F600!"},
        NameCase{"LoneHighSurrogate", "{\"user\":\"\\ud83dx\"}", 0, u"\uFFFDx"},
        NameCase{"LoneLowSurrogate", "{\"user\":\"\\ude00\"}", 0, u"\uFFFD"},
        NameCase{"UnknownEscapeKept", "{\"user\":\"a\\qb\\u12\"}", 0, u"a\\qb\\u12"},
        NameCase{"RawUtf8", "{\"user\":\"J\xC3\xA9r\xC3\xB4me\"}", 0, u"J\u00e9r\u00f4me"},
        NameCase{"InvalidUtf8Replaced", "{\"user\":\"a\xFF" "b\"}", 0, u"a\uFFFDb"},
        NameCase{"NulEndsTheName", "{\"user\":\"ab\\u0000cd\"}", 0, u"ab"}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(SamlUserName, ALongNameIsCutAt260CharactersOnACharacterBoundary) {
    std::u16string user;
    ASSERT_EQ(ReadSamlUserName("{\"user\":\"" + std::string(300, 'x') + "\"}", user), 0);
    EXPECT_EQ(user, std::u16string(kSamlUserNameMaxLength, u'x'));

    // 259 characters and then a pair that would need 261: the pair is left out, not split.
    std::string portal = "{\"user\":\"" + std::string(259, 'y');
    for (int i = 0; i < 3; ++i) portal += "\\ud83d\\ude00";
    ASSERT_EQ(ReadSamlUserName(portal + "\"}", user), 0);
    EXPECT_EQ(user, std::u16string(259, u'y'));
}

}  // namespace
