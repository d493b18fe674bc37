/*
 * Covers the life of registry keys: creating, finding, copying and deleting them, and what becomes
 * of their handles. Names are matched without case but listed as first stored, and paths are
 * checked for form, name length and depth. A handle belongs to one particular key, not to its
 * path, so it does not pass over to a new key created under the same name. Most tests work below
 * HKCU\Software and hold their handles in Key objects; raw HKEYs appear where the handle value
 * itself is tested.
 */
#include <gtest/gtest.h>

#include "tests/registry/registry_test_util.h"

namespace {

using regtest::Key;

TEST(RegistryKeys, CreateMakesTheMissingKeysAndOpenFindsThemWithoutCase) {
    Key created;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient\\Sslvpn", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, created.Out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    Key again;
    // The differently cased path must lead to the existing key. The listing below also shows that
    // this second call did not rename KesvaClient.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\talmora\\KESVACLIENT\\sslvpn", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, again.Out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    Key talmora;
    ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, u"software\\TALMORA", talmora), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SubKeys(talmora), std::vector<std::u16string>{u"KesvaClient"}) << "stored case kept";
}

TEST(RegistryKeys, NonAsciiNamesMatchWithoutCase) {
    struct Case {
        const char16_t* stored;
        const char16_t* asked;
    };
    // Every pair needs a one-to-one case mapping beyond ASCII. The last one uses the Kelvin sign
    // U+212A, whose small letter is the ordinary k; it has no other capital, so comparing capitals
    // alone would miss the match.
    const Case cases[] = {
        {u"Ärger", u"äRGER"},
        {u"Ключ", u"КЛЮЧ"},
        {u"ΣΊΣΥΦΟΣ", u"σίσυφοσ"},
        {u"Straße", u"STRAßE"},
        {u"Kelvin", u"\u212Aelvin"},
    };
    for (const Case& c : cases) {
        Key created;
        ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, (std::u16string(u"Software\\") + c.stored).c_str(), created),
                  ERROR_SUCCESS);
        // The stored spelling also serves as a value name, so value lookup is tested with the same
        // pairs as key lookup.
        ASSERT_EQ(regtest::SetDword(created, c.stored, 7), ERROR_SUCCESS);
        Key opened;
        ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, (std::u16string(u"Software\\") + c.asked).c_str(), opened),
                  ERROR_SUCCESS)
            << static_cast<int>(c.asked[0]);
        EXPECT_EQ(regtest::Read(opened, c.asked).status, ERROR_SUCCESS);
    }
    Key different;
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Strasse", different), ERROR_FILE_NOT_FOUND)
        << "no full case folding: ß is not ss";
}

TEST(RegistryKeys, MissingKeysAndBadPaths) {
    struct Case {
        const char16_t* path;
        LSTATUS status;
    };
    // One character over the limit of 255 for a single key name. Both strings are declared before
    // the table because its entries point into them.
    std::u16string tooLong(256, u'x');
    std::u16string deep;
    // Gives 513 components, one more than the 512 allowed; the final backslash adds none. No such
    // keys exist, yet the expected answer is about the depth, not about a missing key.
    for (int i = 0; i < 513; ++i) deep += u"d\\";
    const Case cases[] = {
        {u"Software\\Nothing\\Here", ERROR_FILE_NOT_FOUND},
        {u"\\Software", ERROR_BAD_PATHNAME},
        {u"Software\\\\Talmora", ERROR_BAD_PATHNAME},
        {tooLong.c_str(), ERROR_INVALID_PARAMETER},
        {deep.c_str(), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        Key key;
        EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, c.path, key), c.status);
        // A failed open must leave no handle behind.
        EXPECT_EQ(key.Get(), nullptr);
    }
    Key trailing;
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\", trailing), ERROR_SUCCESS) << "one trailing \\ is allowed";
}

TEST(RegistryKeys, PathsDeeperThan512KeysAreRefusedOnCreate) {
    std::u16string path;
    // 511 times "d\" and a last "d" make exactly 512 keys.
    for (int i = 0; i < 511; ++i) path += u"d\\";
    path += u"d";
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, path.c_str(), key), ERROR_SUCCESS) << "512 keys deep";
    Key deeper;
    // The relative path has just one component, so the refusal shows that depth counts from the
    // root of the hive and not from the handle passed in.
    EXPECT_EQ(regtest::Create(key, u"one-more", deeper), ERROR_FILENAME_EXCED_RANGE);
}

TEST(RegistryKeys, DeleteKeyRefusesKeysWithSubkeysAndTheTreeDeleteTakesAll) {
    Key leaf;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Tree\\Branch\\Leaf", leaf), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(leaf, u"v", 1), ERROR_SUCCESS);
    // Branch still contains Leaf, and RegDeleteKeyW removes only keys without subkeys. The handle
    // held on Leaf plays no part, as the deletion of Leaf below succeeds while it is open.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree\\Branch"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree\\Branch\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\TREE\\branch\\leaf"), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(leaf, u"w", 1), ERROR_KEY_DELETED) << "the handle outlives its key";
    Key again;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Tree\\Branch\\Leaf", again), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(leaf, u"w", 1), ERROR_KEY_DELETED) << "a new key of the same name is another key";
    EXPECT_EQ(regtest::Read(again, u"v").status, ERROR_FILE_NOT_FOUND) << "its values went with it";
    // The sibling shares the text "Software\Tree" at its start. A tree delete that matched by bare
    // prefix, without the separator, would take it too.
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Tree-sibling", again), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Tree", gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Tree-sibling", gone), ERROR_SUCCESS) << "only the tree";
    EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_INVALID_PARAMETER);
}

TEST(RegistryKeys, CopyKeyCopiesTheSubtreeIntoTheTarget) {
    Key source;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Source", source), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(source, u"Top", u"top"), ERROR_SUCCESS);
    Key child;
    ASSERT_EQ(regtest::Create(source, u"Child\\GrandChild", child), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(child, u"Deep", 42), ERROR_SUCCESS);
    Key target;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Target", target), ERROR_SUCCESS);
    // This value has no counterpart in the source, so it would vanish if the copy cleared the
    // target first.
    ASSERT_EQ(regtest::SetDword(target, u"Kept", 1), ERROR_SUCCESS);
    ASSERT_EQ(SHCopyKeyW(HKEY_CURRENT_USER, u"Software\\Source", target, 0), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Read(target, u"Top").bytes, regtest::Utf16Bytes(u"top", true));
    EXPECT_EQ(regtest::Read(target, u"Kept").status, ERROR_SUCCESS) << "the copy merges";
    Key copied;
    ASSERT_EQ(regtest::Open(target, u"Child\\GrandChild", copied), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Read(copied, u"Deep").bytes, (std::vector<uint8_t>{42, 0, 0, 0}));
    EXPECT_EQ(SHCopyKeyW(HKEY_CURRENT_USER, u"Software\\Missing", target, 0), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryKeys, PredefinedHandlesCannotBeClosedAndStaleHandlesAreRefused) {
    // Closing a predefined handle reports success but has no effect, which the open right after it
    // confirms.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    Key software;
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software", software), ERROR_SUCCESS);
    // Kept as a raw handle so that the test decides itself when it is closed and can then use the
    // stale value on purpose.
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regtest::Read(raw, u"x").status, ERROR_INVALID_HANDLE);
}

TEST(RegistryKeys, LegacyCallsHandTheSameHandleBackForAnEmptyName) {
    HKEY same = nullptr;
    // With a null name the legacy call opens nothing new and returns the handle it was given, here
    // the predefined one.
    EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, HKEY_CURRENT_USER);
    Key made;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Legacy", made.Out()), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(made, u"v", 1), ERROR_SUCCESS) << "maximum allowed in the user's own hive";
    Key opened;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Legacy", opened.Out()), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(opened, u"w", 1), ERROR_SUCCESS);
    Key fresh;
    ASSERT_EQ(RegOpenKeyExW(opened, u"", 0, KEY_READ, fresh.Out()), ERROR_SUCCESS);
    EXPECT_NE(fresh.Get(), opened.Get()) << "the Ex form opens a new handle to the same key";
    // The value w was written through the other handle, so both handles lead to the same key.
    EXPECT_EQ(regtest::Read(fresh, u"w").status, ERROR_SUCCESS);
}

}  // namespace
