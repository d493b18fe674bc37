/*
 * Checks how installed products and bare codes are mapped to edition numbers. GetInstalledEdition
 * consults the installer's data, while the two code lookups need only their tables. A found
 * edition is kept for the life of the process but a zero is not, so every test that installs
 * products and expects a particular edition needs a process where none has been found yet.
 */
#include <gtest/gtest.h>

#include "common/tessolink/config/product_detection.h"
#include "tests/product_detection/installer_fixture.h"

namespace {

using installer_fixture::Install;
using installer_fixture::Product;
namespace products = tessolink::config::products;

// The zero answers come first on purpose: once edition 3 has been found, clearing the data no
// longer changes the result.
TEST(InstalledEdition, NothingInstalledGivesZeroAndIsAskedAgain) {
    EXPECT_EQ(GetInstalledEdition(), 0u);
    EXPECT_EQ(GetInstalledEdition(), 0u);
    ASSERT_TRUE(Install({{.code = "{C8FFAFA6-B907-4FDB-B373-1F39252E54DF}"}}));
    EXPECT_EQ(GetInstalledEdition(), 3u) << "a zero answer is not kept";
    ASSERT_TRUE(standin::msi::control::ClearData());
    EXPECT_EQ(GetInstalledEdition(), 3u) << "a found edition stays for the life of the process";
}

// States 1, 2 and 3 are advertised, absent and local. Even local is not enough for a product here;
// only 5, the fixture's default, counts.
TEST(InstalledEdition, OnlyTheDefaultStateCountsAsInstalled) {
    ASSERT_TRUE(Install({{.code = "{C8FFAFA6-B907-4FDB-B373-1F39252E54DF}", .state = 1},
                         {.code = "{B94FC42D-37A5-4a75-8B14-B18FF20C3492}", .state = 2},
                         {.code = "{5FED163B-78E6-4002-90DE-B4E080C1781C}", .state = 3}}));
    EXPECT_EQ(GetInstalledEdition(), 0u);
}

TEST(InstalledEdition, TheTableOrderDecides) {
    // The data lists edition 10 first and writes edition 3's code in small letters, so neither the
    // order of the data nor the case of the code affects the choice.
    ASSERT_TRUE(Install({{.code = "{991B7FFE-509E-4D25-96D5-07255805E6B7}"},
                         {.code = "{c8ffafa6-b907-4fdb-b373-1f39252e54df}"}}));
    EXPECT_EQ(GetInstalledEdition(), 3u) << "edition 3's row comes before edition 10's";
}

struct EditionCase {
    const char* code;
    DWORD edition;
};

class EachEdition : public testing::TestWithParam<EditionCase> {};

// Every parameter expects its own edition, so an edition kept from an earlier parameter would
// spoil the next one in the same process.
TEST_P(EachEdition, IsFoundFromItsProductCode) {
    ASSERT_TRUE(Install({{.code = GetParam().code}}));
    EXPECT_EQ(GetInstalledEdition(), GetParam().edition);
    // A braced GUID has 38 characters: 32 hex digits, 4 hyphens and 2 braces. Copying by range
    // widens each one to char16_t, which is enough for ASCII.
    const std::u16string code(GetParam().code, GetParam().code + 38);
    EXPECT_EQ(GetEditionOfProductCode(code.c_str()), GetParam().edition);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EachEdition,
    testing::Values(EditionCase{"{3CC15109-9465-4AE5-8E33-06EEBA771252}", 1},
                    EditionCase{"{2DDAE6AE-2B97-490C-9551-D2A0507B4122}", 1},
                    EditionCase{"{7267071F-D578-4E11-AB6A-478C0C0B85EC}", 1},
                    EditionCase{"{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", 1},
                    EditionCase{"{C8FFAFA6-B907-4FDB-B373-1F39252E54DF}", 3},
                    EditionCase{"{34CBFE93-A6CB-4063-A16C-B0F28CB3F934}", 6},
                    EditionCase{"{C93EEA4B-7FBB-4C81-B95E-01B83F34FFD8}", 6},
                    EditionCase{"{B94FC42D-37A5-4A75-8B14-B18FF20C3492}", 7},
                    EditionCase{"{5FED163B-78E6-4002-90DE-B4E080C1781C}", 8},
                    EditionCase{"{70BF7717-7EE0-4B38-8AB9-60AE1192CB86}", 9},
                    EditionCase{"{991b7ffe-509e-4d25-96d5-07255805e6b7}", 10}),
    [](const testing::TestParamInfo<EditionCase>& param) {
        // Test names must be unique and free of braces and hyphens. Skipping the brace and taking
        // 8 digits gives names such as Edition1_3CC15109, which keeps the four codes of edition 1
        // apart.
        return "Edition" + std::to_string(param.param.edition) + "_" + std::string(param.param.code + 1, 8);
    });

// Text after a full code is ignored, so the "trailing" row still gives 3. A code cut short fails,
// because the table entry is then longer than the text; empty and null input give 0.
TEST(EditionOfProductCode, AnEntryMustBeAPrefixOfTheCode) {
    struct Case {
        const char16_t* code;
        DWORD edition;
    } cases[] = {
        {u"{C8FFAFA6-B907-4FDB-B373-1F39252E54DF}", 3},
        {u"{c8ffafa6-b907-4fdb-b373-1f39252e54df}trailing", 3},
        {u"{C8FFAFA6-B907-4FDB-B373-1F39252E54D", 0},
        {u"", 0},
        {u"{00000000-0000-0000-0000-000000000000}", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetEditionOfProductCode(c.code), c.edition) << testing::PrintToString(std::u16string(c.code));
    EXPECT_EQ(GetEditionOfProductCode(nullptr), 0u);
}

TEST(EditionOfUpgradeCode, ByTheUpgradeTableWithoutCase) {
    EXPECT_EQ(GetEditionOfUpgradeCode(u"{0e930e9e-0831-492a-9d37-b289c82d4a83}"), 3u);
    EXPECT_EQ(GetEditionOfUpgradeCode(products::kUpgradeU1), 1u);
    EXPECT_EQ(GetEditionOfUpgradeCode(products::kUpgradeU5), 5u);
    // U6 and U7 have constants but no edition, so 0 doesn't mean that the upgrade code is unknown
    // to the product tables.
    EXPECT_EQ(GetEditionOfUpgradeCode(products::kUpgradeU6), 0u);
    EXPECT_EQ(GetEditionOfUpgradeCode(products::kUpgradeU7), 0u);
    EXPECT_EQ(GetEditionOfUpgradeCode(nullptr), 0u);
}

TEST(InstalledEditionTable, EveryListEndsWithItsEmptyEntryAndHoldsGuids) {
    size_t codes = 0;
    for (size_t row = 0; row < products::kInstalledEditionRows; ++row) {
        // The walk stops only at an entry with an empty code; a list without one would be read
        // past its end.
        for (const products::EditionEntry* e = products::kInstalledEditionTable[row].entries; e->productCode[0] != 0; ++e) {
            EXPECT_EQ(std::u16string(e->productCode).size(), 38u);
            ++codes;
        }
    }
    EXPECT_EQ(products::kInstalledEditionRows, 8u);
    // Eleven is the number of codes in the parameter list above; a code added to the table should
    // get a case there too.
    EXPECT_GE(codes, 11u);
}

}  // namespace
