// The members of the utility module that the library does not call: one table per family.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/tessolink/resources/string_table.h"
#include "common/tessolink/runtime/digest_text.h"
#include "common/tessolink/runtime/hex_codec.h"
#include "common/tessolink/runtime/json_text.h"
#include "common/tessolink/runtime/multi_sz.h"
#include "common/tessolink/runtime/resource_strings.h"
#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/string_format.h"
#include "common/tessolink/runtime/string_split.h"
#include "common/tessolink/runtime/string_util.h"
#include "common/tessolink/runtime/url_encoding.h"
#include "common/tessolink/runtime/word_wrap.h"

namespace {

// The tested functions hand out buffers that are released with free, so unique_ptr needs this in
// place of its default delete.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

TEST(StringFamily, CaseInsensitiveEquality) {
    struct Case {
        std::u16string a;
        std::u16string b;
        bool equal;
    };
    // Case folds for ASCII letters alone: U+00C9 and U+00E9 are a case pair, yet they count as
    // different. A differing length or a differing punctuation mark also makes the texts unequal.
    const Case cases[] = {
        {u"CloudVPN", u"cloudvpn", true}, {u"abc", u"abcd", false}, {u"", u"", true},
        {u"\u00C9", u"\u00E9", false},    {u"\u0130", u"\u0130", true}, {u"a-b", u"A_b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IEqualsW(c.a, c.b), c.equal);
        // The same rows in UTF-8 must give the same answers, so bytes above 0x7F are compared as
        // they are.
        EXPECT_EQ(IEqualsA(WStringToUtf8String(c.a), WStringToUtf8String(c.b)), c.equal);
    }
    EXPECT_TRUE(ICharEqualsW(u'Q', u'q'));
    // U+0141 and U+0142 are a case pair whose low bytes are the ASCII letters 'A' and 'B', so the
    // whole unit has to be compared.
    EXPECT_FALSE(ICharEqualsW(u'\u0141', u'\u0142'));
    EXPECT_TRUE(ICharEqualsA('\xC9', '\xC9'));
}

TEST(StringFamily, Splitting) {
    struct Case {
        std::u16string text;
        const char16_t* delimiters;
        bool keepEmpty;
        std::vector<std::u16string> tokens;
    };
    // A character of the delimiter text separates on its own, so ",;" is two separators and not
    // one sequence. With keepEmpty, "a,b;;c" yields an empty token between the semicolons, and an
    // empty text yields one empty token. Without it, ",,," yields nothing at all. An empty
    // delimiter list leaves the text as a single token.
    const Case cases[] = {
        {u"a,b;;c", u",;", false, {u"a", u"b", u"c"}},
        {u"a,b;;c", u",;", true, {u"a", u"b", u"", u"c"}},
        {u",a,", u",", true, {u"", u"a", u""}},
        {u",,,", u",", false, {}},
        {u"", u",", false, {}},
        {u"", u",", true, {u""}},
        {u"abc", u"", false, {u"abc"}},
    };
    for (const Case& c : cases) {
        // The vector starts with an entry to show that the split appends to its output and does
        // not clear it first.
        std::vector<std::u16string> tokens{u"kept"};
        SplitW(c.text, tokens, c.delimiters, c.keepEmpty);
        std::vector<std::u16string> expected{u"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected);

        std::vector<std::u16string> objectForm;
        SplitW(c.text, objectForm, std::u16string(c.delimiters), c.keepEmpty);
        EXPECT_EQ(objectForm, c.tokens);

        std::vector<std::string> narrow;
        SplitA(WStringToUtf8String(c.text), narrow, WStringToUtf8String(c.delimiters).c_str(), c.keepEmpty);
        // Here the counts are compared, not the texts; the narrow texts are checked with the
        // literals below.
        EXPECT_EQ(narrow.size(), c.tokens.size());

        std::deque<std::u16string> deque;
        SplitToDequeW(c.text, deque, c.delimiters, c.keepEmpty);
        EXPECT_EQ(std::vector<std::u16string>(deque.begin(), deque.end()), c.tokens);

        std::set<std::u16string> set;
        SplitToSetW(c.text, set, c.delimiters, c.keepEmpty);
        // The expected set is built from the same tokens, so repeated tokens merge on both sides.
        EXPECT_EQ(set, std::set<std::u16string>(c.tokens.begin(), c.tokens.end()));
    }
    std::set<std::string> unique;
    SplitToSetA("b a b", unique, " ", false);
    EXPECT_EQ(unique, (std::set<std::string>{"a", "b"}));
    // The deque form appends as well: "x" stays in front of the new tokens.
    std::deque<std::string> narrowDeque{"x"};
    SplitToDequeA("1|2", narrowDeque, "|", false);
    EXPECT_EQ(narrowDeque, (std::deque<std::string>{"x", "1", "2"}));
    std::vector<std::string> objectNarrow;
    SplitA("p q", objectNarrow, std::string(" "), false);
    EXPECT_EQ(objectNarrow, (std::vector<std::string>{"p", "q"}));
    // The single-character form has no keepEmpty flag and keeps empty tokens, also at the end:
    // three semicolons in "guid;;serial;" give four tokens, and an empty text gives one.
    EXPECT_EQ(SplitByCharW(u"guid;;serial;", u';'), (std::vector<std::u16string>{u"guid", u"", u"serial", u""}));
    EXPECT_EQ(SplitByCharW(u"", u';'), (std::vector<std::u16string>{u""}));
}

// Sets and maps are joined in their sorted order and not in the order written here, so {b, a}
// gives "a|b" and "realm" comes before "user". Map entries become key=value, and the equals sign
// stays when the value is empty. Empty containers give an empty text.
TEST(StringFamily, Joining) {
    EXPECT_EQ(JoinA({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(JoinA({}, ","), "");
    EXPECT_EQ(JoinSetW({u"b", u"a"}, u"|"), u"a|b");
    EXPECT_EQ(JoinSetA({"z"}, "|"), "z");
    EXPECT_EQ(JoinDequeW({u"1", u"2"}, u"\r\n"), u"1\r\n2");
    EXPECT_EQ(JoinDequeA({"front", "back"}, "-"), "front-back");
    EXPECT_EQ(JoinMapW({{u"user", u"u"}, {u"realm", u"r"}}, u"&"), u"realm=r&user=u");
    EXPECT_EQ(JoinMapA({{"k", ""}}, "&"), "k=");
    EXPECT_EQ(JoinMapA({}, "&"), "");
}

TEST(StringFamily, Trimming) {
    struct Case {
        std::string text;
        std::string whitespaceTrimmed;
        std::string rightTrimmed;
        std::string leftTrimmed;
    };
    // The columns hold the result of trimming both ends, the right end and the left end. The inner
    // space of "a b" has to survive in all of them, and a text made of whitespace alone becomes
    // empty.
    const Case cases[] = {
        {"  a b \r\n", "a b", "  a b", "a b \r\n"},
        {"\t\t", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"\v x \v", "\v x \v", "\v x \v", "\v x \v"},  // vertical tab is not in the set
    };
    for (const Case& c : cases) {
        // The wide input and its expected values are derived from the narrow row, so both families
        // are held to one table.
        std::u16string wide = Utf8ToWString(c.text);
        EXPECT_EQ(TrimWhitespaceA(c.text), c.whitespaceTrimmed);
        EXPECT_EQ(TrimWhitespaceW(wide), Utf8ToWString(c.whitespaceTrimmed));
        EXPECT_EQ(TrimWhitespaceCStrA(c.text.c_str()), c.whitespaceTrimmed);
        EXPECT_EQ(TrimWhitespaceCStrW(wide.c_str()), Utf8ToWString(c.whitespaceTrimmed));
        EXPECT_EQ(TrimA(c.text, kWhitespaceA), c.whitespaceTrimmed);
        EXPECT_EQ(TrimW(wide, std::u16string(kWhitespaceW)), Utf8ToWString(c.whitespaceTrimmed));
        EXPECT_EQ(TrimRightA(c.text, kWhitespaceA), c.rightTrimmed);
        EXPECT_EQ(TrimLeftA(c.text, kWhitespaceA), c.leftTrimmed);
        // The in-place forms change their argument, so they work on a copy and leave the row
        // intact for the other checks.
        std::string inPlace = c.text;
        TrimLeftInPlaceA(inPlace, kWhitespaceA);
        EXPECT_EQ(inPlace, c.leftTrimmed);
        std::u16string wideInPlace = wide;
        TrimLeftInPlaceW(wideInPlace, kWhitespaceW);
        EXPECT_EQ(wideInPlace, Utf8ToWString(c.leftTrimmed));
    }
    EXPECT_EQ(TrimA("--a--", std::string("-")), "a");
    EXPECT_EQ(TrimW(u"==", u"="), u"");
    // The pointer forms treat null as an empty text.
    EXPECT_EQ(TrimWhitespaceCStrA(nullptr), "");
    EXPECT_EQ(TrimWhitespaceCStrW(nullptr), u"");
}

TEST(StringFamily, CaseMappingAndNarrowReplace) {
    // Upper-casing maps a to z and leaves U+00E9 and U+0101 as they are, although both have
    // capitals in Unicode. The narrow forms likewise leave the bytes of a UTF-8 sequence alone.
    EXPECT_EQ(ToUpperW(u"abc\u00E9\u0101z"), u"ABC\u00E9\u0101Z");
    EXPECT_EQ(ToUpperA("Mixed-1"), "MIXED-1");
    EXPECT_EQ(ToLowerA("Mixed-\xC3\x89"), "mixed-\xC3\x89");
    struct Case {
        std::string text;
        const char* from;
        const char* to;
        int caseSensitive;
        int count;
        std::string result;
    };
    // The count is the number of replacements made. Turning "a" into "aa" in "aaa" gives three
    // replacements and six characters, because inserted text is not searched again; otherwise the
    // search would not end. An empty or null search text matches nothing and leaves the text
    // unchanged.
    const Case cases[] = {
        {"A<BR>b<br>", "<br>", "\r\n", 0, 2, "A\r\nb\r\n"},
        {"A<BR>b", "<br>", "\r\n", 1, 0, "A<BR>b"},
        {"aaa", "a", "aa", 1, 3, "aaaaaa"},
        {"x", "", "y", 1, 0, "x"},
        {"x", nullptr, "y", 1, 0, "x"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ReplaceAllA(text, c.from, c.to, c.caseSensitive), c.count);
        EXPECT_EQ(text, c.result);
    }
}

TEST(StringFamily, Conversions) {
    struct Case {
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {{"", u""}, {"\xC3\xA9", u"\u00E9"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}, {"\xFF", u"\uFFFD"}};
    for (const Case& c : cases) {
        std::unique_ptr<char16_t, FreeDeleter> ansi(AnsiToWideAlloc(c.utf8.c_str()));
        ASSERT_NE(ansi, nullptr);
        EXPECT_EQ(std::u16string(ansi.get()), c.wide);
        EXPECT_EQ(Utf8ToWideString(c.utf8.c_str()), c.wide);
        // The byte FF is left out of the way back: it has become U+FFFD, which encodes as EF BF BD
        // and not as FF.
        if (c.utf8 != "\xFF") {
            EXPECT_EQ(WideToUtf8String(c.wide), c.utf8);
            EXPECT_EQ(WideToUtf8String(c.wide.c_str()), c.utf8);
        }
    }
    EXPECT_EQ(Utf8ToWideString(nullptr), u"");
    EXPECT_EQ(WideToUtf8String(static_cast<const char16_t*>(nullptr)), "");
}

TEST(StringFamily, HexTwins) {
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(BytesToHexWString(bytes, 3), u"00AB7F");
    struct Case {
        std::u16string hex;
        std::vector<uint8_t> bytes;
    };
    // Digits are taken in pairs, and an odd last digit is dropped, so "abc" gives the single byte
    // AB. Pairs that are not hex digits do not fail: "-1" gives FF, the low byte of -1, and two
    // accented letters give 00.
    const Case cases[] = {{u"00AB7f", {0x00, 0xAB, 0x7F}}, {u"abc", {0xAB}}, {u"", {}}, {u"\u00E9\u00E9", {0x00}}, {u"-1", {0xFF}}};
    for (const Case& c : cases) {
        uint8_t* out = nullptr;
        size_t length = 0;
        ASSERT_EQ(HexWStringToBytes(c.hex, &out, &length), 1);
        // The buffer has to be owned before the next call, which overwrites out with a new one.
        std::unique_ptr<uint8_t, FreeDeleter> owned(out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + length), c.bytes);
        ASSERT_EQ(HexWStringToBytes(c.hex.c_str(), &out, &length), 1);
        std::unique_ptr<uint8_t, FreeDeleter> owned2(out);
        EXPECT_EQ(length, c.bytes.size());
    }
    uint8_t* out = nullptr;
    size_t length = 0;
    ASSERT_EQ(HexStringToBytes(std::string("0a1B"), &out, &length), 1);
    std::unique_ptr<uint8_t, FreeDeleter> owned(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), (std::vector<uint8_t>{0x0A, 0x1B}));
    // A null text is the one input here that is refused with 0; an empty text succeeds with length
    // 0.
    EXPECT_EQ(HexWStringToBytes(static_cast<const char16_t*>(nullptr), &out, &length), 0);
}

TEST(StringFamily, MultiSzBlocks) {
    struct Case {
        std::vector<std::u16string> items;
        std::u16string block;
    };
    // Items are stored with their terminators, and a filled list ends in two more NULs: "one" and
    // "two" take 4 + 4 + 2 = 10 units. An empty list is one NUL, while a list holding one empty
    // item is 1 + 2 = 3 units, so the two can be told apart.
    const Case cases[] = {
        {{}, std::u16string(1, u'\0')},
        {{u"a"}, std::u16string(u"a\0\0\0", 4)},
        {{u"one", u"two"}, std::u16string(u"one\0two\0\0\0", 10)},
        {{u""}, std::u16string(3, u'\0')},
    };
    for (const Case& c : cases) {
        size_t size = 0;
        std::unique_ptr<char16_t, FreeDeleter> block(BuildMultiSzW(c.items, &size));
        ASSERT_NE(block, nullptr);
        // The reported size is in bytes, not characters: the ten-unit block reports 20.
        ASSERT_EQ(size, c.block.size() * sizeof(char16_t));
        EXPECT_EQ(std::u16string(block.get(), c.block.size()), c.block);
        // The set overload is called without a size pointer, and the test asks no more than that
        // it returns a block.
        std::unique_ptr<char16_t, FreeDeleter> fromSet(
            BuildMultiSzW(std::set<std::u16string>(c.items.begin(), c.items.end())));
        ASSERT_NE(fromSet, nullptr);
    }
}

TEST(StringFamily, Sha256Digests) {
    struct Case {
        std::string text;
        std::string hex;
    };
    // An empty text gives an empty result and not the digest of zero bytes. Otherwise the digest
    // is written as upper-case hex.
    const Case cases[] = {
        {"", ""},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"The quick brown fox jumps over the lazy dog",
         "D7A8FBB307D7809469CA9ABCB0082E4F8D5651E46D3CDB762D02D0BF37C9E592"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sha256HexA(c.text), c.hex);
        EXPECT_EQ(Sha256HexW(Utf8ToWString(c.text)), Utf8ToWString(c.hex));
    }
    // Wide text is digested as its UTF-8 bytes.
    EXPECT_EQ(Sha256HexW(u"\u00E9"), Utf8ToWString(Sha256HexA("\xC3\xA9")));
    // The length of 64 digits shows that the comparison above did not pass by matching two empty
    // results.
    EXPECT_EQ(Sha256HexA("\xC3\xA9").size(), 64u);
}

TEST(StringFamily, JsonText) {
    rapidjson::Document document;
    document.Parse(R"({"user":"\u00e9","n":[1,2.5,true,null],"o":{}})");
    ASSERT_FALSE(document.HasParseError());
    EXPECT_EQ(JsonValueToString(document), "{\"user\":\"\xC3\xA9\",\"n\":[1,2.5,true,null],\"o\":{}}");
    rapidjson::Value text("a\"b");
    EXPECT_EQ(JsonValueToString(text), "\"a\\\"b\"");
}

TEST(StringFamily, FileNames) {
    // The name is what follows the last backslash. A path without one is returned whole, a path
    // that ends in one gives an empty name, and a forward slash does not separate.
    EXPECT_EQ(FileNameFromPathW(u"C:\\Program Files\\Talmora\\KesvaTray.exe"), u"KesvaTray.exe");
    EXPECT_EQ(FileNameFromPathW(u"plain.txt"), u"plain.txt");
    EXPECT_EQ(FileNameFromPathA("dir\\"), "");
    EXPECT_EQ(FileNameFromPathA("a/b"), "a/b");
}

TEST(StringFamily, UrlDecoding) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A plus sign stays a plus sign, unlike in form decoding. A percent sign without two hex
    // digits after it is copied through, so "%zz" and "%4" come out unchanged and the call still
    // returns 1.
    const Case cases[] = {
        {"a%20b+c", "a b+c"}, {"%2f%2F", "//"}, {"%zz", "%zz"}, {"%4", "%4"}, {"%", "%"}, {"caf%C3%A9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is replaced and not appended to.
        std::string out = "old";
        EXPECT_EQ(UrlDecodeA(c.in, out), 1);
        EXPECT_EQ(out, c.out);
    }
}

TEST(StringFamily, PrintfIntoStringObjects) {
    // The lengths lie on both sides of 32 and 64, where a buffer of that size runs out of room: 64
    // characters need 65 units with the terminator.
    for (size_t length : {0u, 31u, 32u, 63u, 64u, 65u, 1000u}) {
        std::string text(length, 'n');
        // The string object itself is the argument for %s, where C's printf would need a pointer.
        EXPECT_EQ(StringPrintfA("%s", text), text);
        EXPECT_EQ(StringPrintfW(u"%s", std::u16string(length, u'w')), std::u16string(length, u'w'));
        std::u16string out = u"stale";
        FormatToWString(out, u"%s", std::u16string(length, u'f'));
        EXPECT_EQ(out, std::u16string(length, u'f'));
    }
    EXPECT_EQ(StringPrintfA("%d|%ws", -3, u"\u00E9"), "-3|\xC3\xA9");
    // The conversion %n is refused and gives an empty text, as does the unknown %y below, which
    // also has to clear the stale output.
    EXPECT_EQ(StringPrintfA("%n", nullptr), "");
    std::u16string out = u"stale";
    FormatToWString(out, u"%y", 1);
    EXPECT_EQ(out, u"");
}

TEST(StringFamily, ResourceStringsThroughThePointerForm) {
    // The address of a static variable serves as a module handle that no other object shares.
    static int anchor;
    HMODULE library = &anchor;
    tessolink::resources::RegisterStringTable(library);
    EXPECT_EQ(LoadResourceString(library, 16984), u"Security Alert");
    // The id 16993 is a gap in the table, and a missing id gives an empty text.
    EXPECT_EQ(LoadResourceString(library, 16993), u"");
    static int otherModule;
    EXPECT_EQ(LoadResourceString(&otherModule, 16984), u"");  // a module without a string table
    // The one-argument form reads the program's own table: here the test program holds the library.
    EXPECT_EQ(LoadResourceString(16984), u"Security Alert");
    // After removal the same handle finds nothing, so the texts above did come from the registered
    // table.
    tessolink::resources::UnregisterStringTable(library);
    EXPECT_EQ(LoadResourceString(library, 16984), u"");
}

TEST(StringFamily, WordWrapOnUtf8) {
    // The width counts characters and not bytes: three accented letters take six bytes but fill a
    // line of width 3 exactly.
    EXPECT_EQ(WordWrapTextUtf8("\xC3\xA9\xC3\xA9\xC3\xA9 ab", 3, true, true), "\xC3\xA9\xC3\xA9\xC3\xA9\r\nab");
    EXPECT_EQ(WordWrapTextUtf8("a<br>b", 10, true, true), "a\r\nb");
    EXPECT_EQ(WordWrapTextUtf8("", 10, true, true), "");
}

}  // namespace
