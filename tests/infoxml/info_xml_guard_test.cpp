/*
 * Checks a scan that bounds how deep the elements of an XML text nest, and the pass-or-refuse
 * check on depth and size. Texts are written by hand or built by Nested, and Bound hands them over
 * with their full length. The scan's result is compared with a fixed number and with the depth
 * TinyXML reaches on the same text. The limit tests then step across the edges of 64 levels and
 * kInfoXmlMaxSize bytes.
 */
#include "common/tessolink/session/info_xml_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/infoxml/tinyxml_depth.h"

namespace tessolink::session {
namespace {

using infoxml_test::ParsedDepth;

// Puts all opening tags before the closing ones, so the elements form one chain and not a row of
// siblings; depth 0 gives an empty string.
std::string Nested(int depth, const std::string& open = "<e>", const std::string& close = "</e>") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

int Bound(const std::string& text) {
    return InfoXmlNestingBound(text.c_str(), text.size());
}

struct DepthCase {
    const char* name;
    std::string text;
    int bound;  // what the scan must report
};

// Each case is also parsed by TinyXML: the scan is never below the tree it builds.
TEST(InfoXmlGuard, FollowsTheXmlReadersSplitting) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Byte 0xE0 shows why the encoding matters. As UTF-8 it takes the next two bytes with it, so
    // the end tag of a is lost and b, c and d count on top of a: 4. In legacy text a closes first,
    // which leaves 3.
    const DepthCase cases[] = {
        {"info reply", decl + "<info><api salt=\"abc\" f=\"0x2004\"/><api encmethod=\"1\"/></info>", 2},
        {"siblings do not add up", "<r>" + std::string(500, ' ') + Nested(1) + Nested(1) + Nested(2) + "</r>",
         3},
        {"empty elements", "<r><a/><b /><c x='1'/></r>", 2},
        {"end tag with space", "<r><a></a ><b></b></r>", 2},
        {"quoted value hides a close", "<a b=\"</a>\"><c><d/></c></a>", 3},
        {"single-quoted value", "<a b='</a> \"'><c></c></a>", 2},
        {"comment", "<a><!-- </a> <b> --><c></c></a>", 2},
        {"cdata", "<a><![CDATA[</a></a>]]><c></c></a>", 2},
        {"doctype", "<!DOCTYPE info><a><b></b></a>", 2},
        {"doctype ends at its first '>'", "<!DOCTYPE x [ <!ENTITY y> ]><a><b></b></a>", 0},
        {"declaration with a quoted close", "<a><?xml version=\"</a>\"?><b><c></c></b></a>", 3},
        {"processing instruction", "<a><?pi </a></b> ?><b></b></a>", 1},
        {"delete byte starts a name", "<a><\x7f><b><c><d/></c></b></a>", 5},
        {"legacy text keeps every byte", "<a>\xE0</a><b><c><d/></c></b></a>", 3},
        {"utf-8 lead byte swallows the close", decl + "<a>\xE0</a><b><c><d/></c></b></a>", 4},
        {"bom makes it utf-8", "\xEF\xBB\xBF<a>\xE0</a><b><c><d/></c></b></a>", 4},
        {"lead byte in a quoted value", decl + "<a v=\"\xF0\"\"><b><c/></b></a>", 1},
        {"numeric entities", "<a>&#x41;&#65;&amp;<b></b></a>", 2},
        {"truncated", "<a><b><c", 3},
        {"text outside the root stops the reader", "x<a><b></b></a>", 0},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bound(c.text), c.bound);
        EXPECT_GE(Bound(c.text), ParsedDepth(c.text));
    }
}

TEST(InfoXmlGuard, SixtyFourLevelsPassAndSixtyFiveDoNot) {
    std::string deepest = Nested(63) + "<leaf/>";
    EXPECT_TRUE(InfoXmlWithinLimits(deepest.c_str(), deepest.size()));
    EXPECT_TRUE(InfoXmlWithinLimits(Nested(64).c_str(), Nested(64).size()));
    EXPECT_FALSE(InfoXmlWithinLimits(Nested(65).c_str(), Nested(65).size()));
    std::string tooDeep = Nested(64, "<e>", "</e>");
    // The 64 opening tags of three characters end at offset 192, so the leaf lands inside the
    // innermost element and makes level 65.
    tooDeep.insert(64 * 3, "<leaf/>");
    EXPECT_FALSE(InfoXmlWithinLimits(tooDeep.c_str(), tooDeep.size()));
    std::string unclosed(100000, ' ');
    for (int i = 0; i < 100000; ++i) unclosed[i] = i % 3 == 0 ? '<' : (i % 3 == 1 ? 'x' : '>');
    EXPECT_FALSE(InfoXmlWithinLimits(unclosed.c_str(), unclosed.size()));
    // The quoted value contains the characters that end an empty element; a scan that ignored
    // quotes would take these 70 open levels as closed at once.
    std::string quotedCloses = Nested(70, "<e a=\"/>\">", "</e>");
    EXPECT_FALSE(InfoXmlWithinLimits(quotedCloses.c_str(), quotedCloses.size()));
}

TEST(InfoXmlGuard, SizeLimitIsOneMebibyte) {
    // The opening and closing tags take 6 + 7 = 13 bytes, so the padding brings the text exactly
    // to the limit.
    std::string text = "<info>" + std::string(kInfoXmlMaxSize - 13, ' ') + "</info>";
    ASSERT_EQ(text.size(), kInfoXmlMaxSize);
    EXPECT_TRUE(InfoXmlWithinLimits(text.c_str(), text.size()));
    text.insert(6, " ");
    EXPECT_FALSE(InfoXmlWithinLimits(text.c_str(), text.size()));
}

}  // namespace
}  // namespace tessolink::session
