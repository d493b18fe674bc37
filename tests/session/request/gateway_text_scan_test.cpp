// The scans of gateway text: the two header-line rules as a whole-line match reads them, and the masks
// that keep secrets out of the trace.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/tessolink/session/gateway_text_scan.h"

namespace {

using tessolink::session::ContentTypeOfLine;
using tessolink::session::MaskPageForLog;
using tessolink::session::ScanResponseHeaders;
using tessolink::session::SessionCookieOfLine;

// In value, nullopt means that the line does not match at all, while an empty string means that it
// matches with an empty value. Both line suites share the type.
struct LineCase {
    const char* name;
    std::string line;
    std::optional<std::string> value;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class CookieLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CookieLineTest, ReadsTheLineAsTheRuleDoes) {
    const LineCase& c = GetParam();
    std::optional<std::string_view> found = SessionCookieOfLine(c.line);
    // Stops the test on a mismatch, so c.value is read below only when it holds something.
    ASSERT_EQ(found.has_value(), c.value.has_value());
    if (found) {
        EXPECT_EQ(std::string(*found), *c.value);
    }
}

// The name is case-sensitive, may stand anywhere in the line and needs white space after its
// colon. The value runs to the first semicolon, which must exist: "a;b;c" gives "a". A carriage
// return is accepted only within that white space; before, inside or after the value it rejects
// the whole line. When one Set-Cookie is followed by something else, a later one in the same line
// can still match.
INSTANTIATE_TEST_SUITE_P(
    Lines, CookieLineTest,
    testing::Values(LineCase{"Usual", "Set-Cookie: SVPNCOOKIE=abc; path=/", "abc"},
                    LineCase{"ShortestValue", "Set-Cookie: SVPNCOOKIE=a;b;c", "a"},
                    LineCase{"TabsAndSpaces", "Set-Cookie:\t  SVPNCOOKIE=v;", "v"},
                    LineCase{"NoSpace", "Set-Cookie:SVPNCOOKIE=v;", std::nullopt},
                    LineCase{"NoSemicolon", "Set-Cookie: SVPNCOOKIE=v", std::nullopt},
                    LineCase{"LowerCase", "set-cookie: SVPNCOOKIE=v;", std::nullopt},
                    LineCase{"AnyPrefix", "X-Set-Cookie: SVPNCOOKIE=v;", "v"},
                    LineCase{"EmptyValue", "Set-Cookie: SVPNCOOKIE=;", ""},
                    LineCase{"CrInTheValue", "Set-Cookie: SVPNCOOKIE=a\rb;", std::nullopt},
                    LineCase{"CrAfterTheValue", "Set-Cookie: SVPNCOOKIE=a; x\r", std::nullopt},
                    LineCase{"CrInThePrefix", "A\rSet-Cookie: SVPNCOOKIE=a;", std::nullopt},
                    LineCase{"CrInTheSpaces", "Set-Cookie: \r SVPNCOOKIE=a;", "a"},
                    LineCase{"SecondOccurrence", "Set-Cookie: x Set-Cookie: SVPNCOOKIE=b;", "b"},
                    LineCase{"OtherCookie", "Set-Cookie: other=1; SVPNCOOKIE=2;", std::nullopt}),
    [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

class ContentTypeLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ContentTypeLineTest, ReadsTheLineAsTheRuleDoes) {
    const LineCase& c = GetParam();
    std::optional<std::string_view> found = ContentTypeOfLine(c.line);
    ASSERT_EQ(found.has_value(), c.value.has_value());
    if (found) {
        EXPECT_EQ(std::string(*found), *c.value);
    }
}

// Unlike the cookie rule, white space after the colon is optional and the value runs to the end of
// the line, so "; charset=utf-8" belongs to it. Leading spaces are dropped, which turns a value of
// spaces alone into an empty match, not a missing one.
INSTANTIATE_TEST_SUITE_P(
    Lines, ContentTypeLineTest,
    testing::Values(LineCase{"Charset", "Content-Type: text/html; charset=utf-8", "text/html; charset=utf-8"},
                    LineCase{"NoSpace", "Content-Type:text/xml", "text/xml"},
                    LineCase{"Empty", "Content-Type:   ", ""},
                    LineCase{"LowerCase", "content-type: text/xml", std::nullopt},
                    LineCase{"CrInTheValue", "Content-Type: a\rb", std::nullopt},
                    LineCase{"Prefixed", "X-Content-Type: a", "a"}),
    [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

TEST(ResponseHeaders, TheLastNonEmptyLineWinsAndBareLinesAreRead) {
    // The cookie goes from "one" to "two", and the empty one between them changes nothing; in the
    // same way the last, empty Content-Type leaves text/html standing. The "two" line ends in a
    // bare newline. The others end in CRLF, and their carriage return has to come off before the
    // line rules see it, since those rules reject one after the value.
    auto found = ScanResponseHeaders(
        "HTTP/1.1 200 OK\r\nSet-Cookie: SVPNCOOKIE=one;\r\nContent-Type: text/html\r\n"
        "Set-Cookie: SVPNCOOKIE=;\r\nSet-Cookie: SVPNCOOKIE=two; path=/\nContent-Type: \r\n\r\n");
    EXPECT_EQ(found.cookie, "two");
    EXPECT_EQ(found.contentType, "text/html");
    EXPECT_EQ(ScanResponseHeaders("").cookie, "");
}

TEST(ResponseHeaders, AVeryLongLineIsScannedWithoutRecursion) {
    // A matcher that recurses for each character, as some regex engines do, would run out of stack
    // on 8 MiB. The exact size also shows that the value isn't cut.
    std::string line = "Set-Cookie: SVPNCOOKIE=" + std::string(8 * 1024 * 1024, 'v') + ";\r\n";
    EXPECT_EQ(ScanResponseHeaders(line).cookie.size(), 8u * 1024 * 1024);
}

// logged is the entire expected output, so the text around a masked value is checked as well.
struct MaskCase {
    const char* name;
    std::string page;
    std::string logged;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class MaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, SecretsLeaveOnlyStars) { EXPECT_EQ(MaskPageForLog(GetParam().page), GetParam().logged); }

// Each secret becomes six stars whatever its length, while its key stays readable. The cookie_str
// masks take the quotes away too; the token form keeps them. A quoted value that breaks across a
// line isn't matched and stays as it was. In form data, credential and code are masked but
// username and magic are not, and code must be a whole field name, so barcode and reqcode are left
// alone.
INSTANTIATE_TEST_SUITE_P(
    Pages, MaskTest,
    testing::Values(
        MaskCase{"ScriptCookie", "a var cookie_str='s3cr3t'; b var cookie_str='x'; c",
                 "a var cookie_str=******; b var cookie_str=******; c"},
        MaskCase{"ScriptCookieAcrossLines", "var cookie_str='a\n'; x", "var cookie_str='a\n'; x"},
        MaskCase{"TunnelPageCookie", "<html>cookie_str='7unn3l';\n<input", "<html>cookie_str=******;\n<input"},
        MaskCase{"TokenForm", "Document.form1.text3.value+'?'+'tok';", "Document.form1.text3.value+'?'+'******';"},
        MaskCase{"SessionCookie", "Set-Cookie: SVPNCOOKIE=abc; path=/", "Set-Cookie: SVPNCOOKIE=******; path=/"},
        MaskCase{"FormFields", "username=u&credential=p%40ss&code=123456&magic=m",
                 "username=u&credential=******&code=******&magic=m"},
        MaskCase{"NameInsideAWord", "barcode=1&reqcode=2", "barcode=1&reqcode=2"},
        MaskCase{"Plain", "<html>nothing</html>", "<html>nothing</html>"}),
    [](const testing::TestParamInfo<MaskCase>& param) { return param.param.name; });

TEST(MaskPage, AVeryLongSingleLinePageIsMaskedInOnePass) {
    std::string page(4 * 1024 * 1024, 'x');
    // The value sits behind 4 MiB of other text on the same line, so the scan has to reach the end
    // of a long line to find it. Its 1 MiB shrinks to the fixed stars, leaving the 4 MiB plus 22
    // characters.
    page += "var cookie_str='" + std::string(1024 * 1024, 'c') + "';";
    std::string logged = MaskPageForLog(page);
    EXPECT_EQ(logged.size(), 4u * 1024 * 1024 + std::string("var cookie_str=******;").size());
}

}  // namespace
