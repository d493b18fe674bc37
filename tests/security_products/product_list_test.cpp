/*
 * Runs ParseProductList over requirement texts and compares its return code and three output lists
 * with the expected ones. A token's first letter, in either case, picks the antivirus, firewall or
 * OS list, and the rest becomes the item. Result 0 means the whole text parsed; 5 means a bad
 * token or no token at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tessolink/hostcheck/product_requirements.h"

namespace {

// Owned UTF-16 strings let gtest compare whole lists with ==, order included.
std::vector<std::u16string> Items(const std::vector<CStringW>& list) {
    std::vector<std::u16string> items;
    for (const auto& item : list) {
        items.emplace_back(item.View());
    }
    return items;
}

using Items16 = std::vector<std::u16string>;

TEST(ProductList, TokensGoToTheListOfTheirLetterInTextOrder) {
    const struct {
        const char* text;
        int result;
        Items16 antivirus, firewall, os;
    } cases[] = {
        {"ASYM10.0- fkvc  OWIN10.0-  aALL", 0, {u"SYM10.0-", u"ALL"}, {u"kvc"}, {u"WIN10.0-"}},
        {"   A   ", 0, {u""}, {}, {}},                        // the letter alone gives an empty item
        {"oALL5.1-6.3", 0, {}, {}, {u"ALL5.1-6.3"}},
        {"", 5, {}, {}, {}},
        {nullptr, 5, {}, {}, {}},
        {"     ", 5, {}, {}, {}},
        {"AKSS X1 FMCF", 5, {u"KSS"}, {}, {}},                // the lists keep what came before the bad token
        {"X1", 5, {}, {}, {}},
        {"A\tSYM", 0, {u"\tSYM"}, {}, {}},                    // only blanks separate tokens
        {"F\xC3\xA9t\xC3\xA9", 0, {}, {u"\u00E9t\u00E9"}, {}},  // ANSI (UTF-8 here) becomes wide text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // The stale entries prove that the parser empties all three lists itself, even when it
        // returns 5 for a null or blank text.
        std::vector<CStringW> antivirus{CStringW(u"stale")};
        std::vector<CStringW> firewall{CStringW(u"stale")};
        std::vector<CStringW> os{CStringW(u"stale")};
        EXPECT_EQ(ParseProductList(c.text, antivirus, firewall, os), c.result);
        EXPECT_EQ(Items(antivirus), c.antivirus);
        EXPECT_EQ(Items(firewall), c.firewall);
        EXPECT_EQ(Items(os), c.os);
    }
}

}  // namespace
