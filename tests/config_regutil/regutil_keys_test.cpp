/*
 * Exercises opening, creating, securing and deleting registry keys through the RegUtil functions,
 * mixing the wide and narrow forms. Handles that a test expects to get go into Key, which closes
 * them at the end of the scope, while expected failures compare the raw return with nullptr
 * because nothing needs closing. ActAs switches the calling thread to another identity for a
 * block, so the same call can give a key inside the block and null outside it. Outside such blocks
 * the tests run as the plain user of the process.
 */
#include <gtest/gtest.h>

#include "platform/win32/identity.h"
#include "tests/config_regutil/regutil_test_support.h"

namespace {

using regutil_test::ActAs;
using regutil_test::Key;
using standin::identity::Role;

constexpr const char* kGuest = "S-1-5-21-1000-1000-1000-501";

TEST(RegUtilKeys, OpenAndCreateWithTheirAccessRights) {
    Key created(RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient\\Sslvpn"));
    ASSERT_NE(created.Get(), nullptr);
    EXPECT_EQ(RegUtilSetDword(created, u"v", 1), 1) << "read-write";
    // The case differs from the one used at creation: registry names match without regard to case.
    Key opened(RegUtilOpenKeyA(HKEY_CURRENT_USER, "software\\talmora\\kesvaclient\\SSLVPN"));
    ASSERT_NE(opened.Get(), nullptr);
    EXPECT_EQ(RegUtilSetDword(opened, u"w", 1), 1) << "default access: the most the user is allowed";
    // The last argument of 1 makes the handle read-only, so the write below returns 0 although
    // this user may write under the key.
    Key readOnly(RegUtilOpenKeyView64(HKEY_CURRENT_USER, u"Software\\Talmora", 1));
    ASSERT_NE(readOnly.Get(), nullptr);
    EXPECT_EQ(RegUtilSetDword(readOnly, u"x", 1), 0);
    EXPECT_EQ(RegUtilOpenKey(HKEY_CURRENT_USER, u"Software\\Missing"), nullptr);
    EXPECT_EQ(RegUtilCloseKey(nullptr), 0);
}

TEST(RegUtilKeys, MachineKeysNeedAnAdministratorToWrite) {
    EXPECT_EQ(RegUtilCreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient"), nullptr);
    {
        ActAs system(standin::identity::kSystemSid, Role::System);
        Key made(RegUtilCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient"));
        ASSERT_NE(made.Get(), nullptr);
    }
    // The key exists by now, so null can only mean refused access; the read-only open below gets
    // through.
    Key material(RegUtilOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient"));
    EXPECT_EQ(material.Get(), nullptr) << "read-write refused to a plain user";
    Key readable(RegUtilOpenKeyView64A(HKEY_LOCAL_MACHINE, "SOFTWARE\\Talmora\\KesvaClient", 1));
    EXPECT_NE(readable.Get(), nullptr);
}

TEST(RegUtilKeys, The32BitViewLandsBelowWow6432Node) {
    ActAs system(standin::identity::kSystemSid, Role::System);
    Key narrow(RegUtilCreateKeyView32A(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor"));
    ASSERT_NE(narrow.Get(), nullptr);
    // The temporary Key lives until the end of the full expression, so the handle is closed after
    // the comparison.
    EXPECT_NE(Key(RegUtilOpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Vendor")).Get(), nullptr);
    EXPECT_NE(Key(RegUtilOpenKeyView32(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 1)).Get(), nullptr);
    // Nothing was created directly below SOFTWARE, which is where the 64-bit view looks.
    EXPECT_EQ(RegUtilOpenKeyView64(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 1), nullptr);
}

TEST(RegUtilKeys, VolatileKeysGoWithTheReboot) {
    Key key(RegUtilCreateVolatileKeyA(HKEY_CURRENT_USER, "Software\\Now"));
    ASSERT_NE(key.Get(), nullptr);
    EXPECT_EQ(RegUtilCreateKey(key, u"Stable"), nullptr) << "below a volatile key only volatile keys";
    // The same parent accepts a volatile child, so the refusal above concerns the kind of key and
    // not the rights on the parent.
    EXPECT_NE(Key(RegUtilCreateVolatileKey(key, u"Also")).Get(), nullptr);
}

TEST(RegUtilKeys, SecuredKeysRefuseGuests) {
    ActAs system(standin::identity::kSystemSid, Role::System);
    Key secured(RegUtilCreateSecuredKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Secured", nullptr));
    ASSERT_NE(secured.Get(), nullptr);
    Key plain(RegUtilCreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\LaterSecured"));
    ASSERT_NE(plain.Get(), nullptr);
    // This open also secures the existing key: it was created plain, yet the guest is refused it
    // below.
    Key reopened(RegUtilOpenSecuredKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\LaterSecured", nullptr));
    ASSERT_NE(reopened.Get(), nullptr);
    {
        // When this inner ActAs ends, RevertToSelf drops impersonation altogether and does not
        // bring back the system identity, so the lines after the block run under the process's own
        // token.
        ActAs guest(kGuest, Role::Guest);
        EXPECT_EQ(RegUtilOpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Secured"), nullptr);
        EXPECT_EQ(RegUtilOpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\LaterSecured"), nullptr);
    }
    Key readOnly(RegUtilOpenKeyView64(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Secured", 1));
    // Unlike the calls that answer 1 or 0, this one returns a Win32 error code, where success is
    // zero. The rights fixed when the handle was opened decide it.
    EXPECT_EQ(RegUtilSecureKey(readOnly, nullptr), ERROR_ACCESS_DENIED) << "the Win32 result, without WRITE_DAC";
    EXPECT_EQ(RegUtilSecureKey(secured, nullptr), ERROR_ACCESS_DENIED) << "read-write has no WRITE_DAC either";
    EXPECT_EQ(RegUtilSecureKey(reopened, nullptr), ERROR_SUCCESS) << "opened with all access";
}

TEST(RegUtilKeys, DeleteKeyOnlyWithoutSubkeysAndDeleteTreeWithThem) {
    Key leaf(RegUtilCreateKeyA(HKEY_CURRENT_USER, "Software\\Ünique\\Leaf"));
    ASSERT_NE(leaf.Get(), nullptr);
    EXPECT_EQ(RegUtilDeleteKey(HKEY_CURRENT_USER, u"Software\\Ünique"), 0);
    // The leaf goes although a handle to it is still open; that handle is closed at the end of the
    // scope.
    EXPECT_EQ(RegUtilDeleteKeyA(HKEY_CURRENT_USER, "Software\\ünique\\leaf"), 1);
    // Two levels are created so that the tree delete has to go deeper than direct children.
    EXPECT_NE(Key(RegUtilCreateKey(HKEY_CURRENT_USER, u"Software\\Ünique\\A\\B")).Get(), nullptr);
    EXPECT_EQ(RegUtilDeleteTreeA(HKEY_CURRENT_USER, "Software\\ÜNIQUE"), 1) << "a non-ASCII name converted";
    EXPECT_EQ(RegUtilOpenKey(HKEY_CURRENT_USER, u"Software\\Ünique"), nullptr);
    EXPECT_EQ(RegUtilDeleteTree(HKEY_CURRENT_USER, u"Software\\Ünique"), 0);
}

}  // namespace
