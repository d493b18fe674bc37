/*
 * Pins down the installer functions that product detection builds on, calling them directly on
 * data written by the fixture or as raw text. Missing or malformed data reads as an installer with
 * no products, while a badly formed code in a call is an argument error. Codes are compared
 * without case, property names with it. Text outputs follow the installer's length convention: the
 * capacity passed in counts the terminator, the length passed back does not.
 */
#include <gtest/gtest.h>

#include "platform/win32/msi.h"
#include "tests/product_detection/installer_fixture.h"

namespace {

using installer_fixture::Install;
constexpr char16_t kProduct[] = u"{ABCDEF01-2345-6789-ABCD-EF0123456789}";
constexpr char16_t kUpgrade[] = u"{0E930E9E-0831-492A-9D37-B289C82D4A83}";

// Has to start without a data file, as nothing here clears one.
TEST(InstallerStandIn, WithoutDataNothingIsInstalled) {
    WCHAR code[MSI_GUID_CHARS] = {};
    EXPECT_EQ(MsiEnumRelatedProductsW(kUpgrade, 0, 0, code), static_cast<UINT>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(MsiQueryProductStateW(kProduct), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(MsiQueryFeatureStateW(kProduct, u"Feature_AntiVirus"), INSTALLSTATE_UNKNOWN);
    WCHAR value[16];
    DWORD length = 16;
    EXPECT_EQ(MsiGetProductInfoW(kProduct, u"VersionString", value, &length), static_cast<UINT>(ERROR_UNKNOWN_PRODUCT));
    EXPECT_EQ(MsiGetComponentPathW(kProduct, kProduct, value, &length), INSTALLSTATE_UNKNOWN);
}

TEST(InstallerStandIn, MalformedDataCountsAsNothingInstalled) {
    // The rows fail at different depths: text that isn't JSON, a product list of the wrong type,
    // and a record whose code is no GUID. All of them answer "unknown" and not an error.
    for (const char* text : {"not json", "{\"products\": 3}", "{\"products\": [{\"code\": \"no guid\"}]}"}) {
        ASSERT_TRUE(standin::msi::control::WriteData(text));
        EXPECT_EQ(MsiQueryProductStateW(u"{C8FFAFA6-B907-4FDB-B373-1F39252E54DF}"), INSTALLSTATE_UNKNOWN) << text;
    }
}

TEST(InstallerStandIn, CodesMustBeBracedGuids) {
    ASSERT_TRUE(Install({{.code = "{ABCDEF01-2345-6789-ABCD-EF0123456789}"}}));
    EXPECT_EQ(MsiQueryProductStateW(u"{abcdef01-2345-6789-abcd-ef0123456789}"), INSTALLSTATE_DEFAULT);
    // The rows lack the braces, lack one digit, carry an extra character and use a digit that
    // isn't hex. The whole text must match, whereas GetEditionOfProductCode accepts trailing text.
    for (const char16_t* bad : {u"ABCDEF01-2345-6789-ABCD-EF0123456789", u"{ABCDEF01-2345-6789-ABCD-EF012345678}",
                                u"{ABCDEF01-2345-6789-ABCD-EF0123456789}x", u"{GBCDEF01-2345-6789-ABCD-EF0123456789}"})
        EXPECT_EQ(MsiQueryProductStateW(bad), INSTALLSTATE_INVALIDARG);
    EXPECT_EQ(MsiQueryProductStateW(nullptr), INSTALLSTATE_INVALIDARG);
}

TEST(InstallerStandIn, RelatedProductsAreTheInstalledOnesOfTheUpgradeCode) {
    // The first product is absent (state 2) and takes up no index, so index 0 is the product
    // ending in 2 and index 1 the advertised one ending in 3. The upgrade codes differ in case but
    // form one group.
    ASSERT_TRUE(Install({{.code = "{00000000-0000-0000-0000-000000000001}", .state = 2, .upgradeCode = "{0e930e9e-0831-492a-9d37-b289c82d4a83}"},
                         {.code = "{00000000-0000-0000-0000-000000000002}", .upgradeCode = "{0e930e9e-0831-492a-9d37-b289c82d4a83}"},
                         {.code = "{00000000-0000-0000-0000-000000000003}", .state = 1, .upgradeCode = "{0E930E9E-0831-492A-9D37-B289C82D4A83}"}}));
    WCHAR code[MSI_GUID_CHARS] = {};
    ASSERT_EQ(MsiEnumRelatedProductsW(kUpgrade, 0, 0, code), static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(code), u"{00000000-0000-0000-0000-000000000002}");
    ASSERT_EQ(MsiEnumRelatedProductsW(kUpgrade, 0, 1, code), static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(code), u"{00000000-0000-0000-0000-000000000003}") << "advertised counts";
    EXPECT_EQ(MsiEnumRelatedProductsW(kUpgrade, 0, 2, code), static_cast<UINT>(ERROR_NO_MORE_ITEMS));
    // The second argument is reserved and must be 0.
    EXPECT_EQ(MsiEnumRelatedProductsW(kUpgrade, 1, 0, code), static_cast<UINT>(ERROR_INVALID_PARAMETER));
}

TEST(InstallerStandIn, ShortBuffersGetTheNeededLengthAndATruncatedText) {
    ASSERT_TRUE(Install({{.code = "{ABCDEF01-2345-6789-ABCD-EF0123456789}", .version = "7.4.1",
                          .componentId = "{768FCDC7-A6E7-424a-BF92-93B5338C9D2F}", .componentPath = "C:\\a\\b.exe"}}));
    WCHAR value[16] = {};
    // "7.4.1" needs 6 units with its terminator. With 5, four characters fit, giving "7.4.", and
    // length is set to 5, the full text without the terminator. A caller must add 1 to that before
    // trying again.
    DWORD length = 5;
    EXPECT_EQ(MsiGetProductInfoW(kProduct, u"VersionString", value, &length), static_cast<UINT>(ERROR_MORE_DATA));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::u16string(value), u"7.4.");
    length = 6;
    EXPECT_EQ(MsiGetProductInfoW(kProduct, u"VersionString", value, &length), static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(value), u"7.4.1");
    EXPECT_EQ(MsiGetProductInfoW(kProduct, u"versionstring", value, &length), static_cast<UINT>(ERROR_UNKNOWN_PROPERTY));
    // The path has 10 characters, so 4 units are too few and 11 are just enough. A short buffer is
    // reported through the returned state, where MsiGetProductInfoW uses an error code.
    length = 4;
    EXPECT_EQ(MsiGetComponentPathW(kProduct, u"{768fcdc7-a6e7-424a-bf92-93b5338c9d2f}", value, &length), INSTALLSTATE_MOREDATA);
    EXPECT_EQ(length, 10u);
    length = 11;
    EXPECT_EQ(MsiGetComponentPathW(kProduct, u"{768fcdc7-a6e7-424a-bf92-93b5338c9d2f}", value, &length), INSTALLSTATE_LOCAL);
    EXPECT_EQ(std::u16string(value, 10), u"C:\\a\\b.exe");
}

}  // namespace
