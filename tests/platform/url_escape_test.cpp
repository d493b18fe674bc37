// UrlEscapeW: what is escaped, UTF-8 escapes for non-ASCII text, and the two-call size protocol.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/url_escape.h"

namespace {

// Runs the two-call protocol: a one-character buffer makes the first call fail with E_POINTER and
// report the size needed, and the second call fills a buffer of that size. For "a b" the first
// call reports 6, five characters and the terminator, and the second reports 5.
std::u16string Escaped(const std::u16string& text, DWORD flags = URL_ESCAPE_AS_UTF8) {
    char16_t one[1] = {};
    DWORD size = 1;
    HRESULT first = UrlEscapeW(text.c_str(), one, &size, flags);
    if (first == S_OK) return one;  // only the empty text fits one character
    EXPECT_EQ(first, E_POINTER);
    std::u16string out(size, u'\0');
    DWORD capacity = size;
    EXPECT_EQ(UrlEscapeW(text.c_str(), out.data(), &capacity, flags), S_OK);
    EXPECT_EQ(capacity + 1, size) << "written without the terminator, needed with it";
    out.resize(capacity);
    return out;
}

TEST(UrlEscape, EscapesTheUnsafeCharactersAndKeepsTheRest) {
    // The escapes are of UTF-8 bytes, so one character can give several: U+00DC is C3 9C and
    // becomes %C3%9C. A lone surrogate is first replaced by U+FFFD, hence %EF%BF%BD. Separators
    // such as / ? = & stay as they are.
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"", u""},
        {u"HOST-01", u"HOST-01"},
        {u"a b", u"a%20b"},
        {u"\"#%<>\\^`{|}", u"%22%23%25%3C%3E%5C%5E%60%7B%7C%7D"},
        {u"x\ty\x7F", u"x%09y%7F"},
        {u"~._-:/?=&", u"~._-:/?=&"},
        {u"B\u00DCRO", u"B%C3%9CRO"},
        {u"\u65E5\u672C", u"%E6%97%A5%E6%9C%AC"},
        {u"\U0001F600", u"%F0%9F%98%80"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", u"a%EF%BF%BDb"},  // a lone surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.in), c.out);
    EXPECT_EQ(Escaped(u"B\u00DCRO x", 0), u"B\u00DCRO%20x") << "without the UTF-8 flag non-ASCII stays";
}

TEST(UrlEscape, RefusesNullArguments) {
    char16_t out[8];
    DWORD size = 8;
    EXPECT_EQ(UrlEscapeW(nullptr, out, &size, 0), E_INVALIDARG);
    EXPECT_EQ(UrlEscapeW(u"a", nullptr, &size, 0), E_INVALIDARG);
    EXPECT_EQ(UrlEscapeW(u"a", out, nullptr, 0), E_INVALIDARG);
}

}  // namespace
