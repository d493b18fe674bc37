/*
 * Checks where keys really lie when they are reached through different roots and views: the 32-bit
 * view, the classes root, the list of user hives and volatile keys. NativeName asks for a key's
 * full native path, which shows redirection and stored case whatever path opened it. Tests that
 * write to machine keys act as the system user while they do so; the others run as the plain
 * process user.
 */
#include <gtest/gtest.h>

#include "platform/win32/identity.h"
#include "platform/win32/registry_control.h"
#include "tests/registry/registry_test_util.h"

namespace {

using regtest::ActAs;
using regtest::Key;

std::u16string NativeName(HKEY key) {
    // Aligned because the bytes are read as a structure that starts with a ULONG.
    alignas(4) BYTE buffer[1024];
    ULONG length = 0;
    if (NtQueryKey(key, KeyNameInformation, buffer, sizeof buffer, &length) != STATUS_SUCCESS) return u"(failed)";
    auto* info = reinterpret_cast<KEY_NAME_INFORMATION*>(buffer);
    // NameLength counts bytes and the name carries no terminator, so the length has to be passed
    // in UTF-16 units.
    return std::u16string(info->Name, info->NameLength / 2);
}

TEST(RegistryViews, The32BitViewRedirectsMachineSoftware) {
    // Declared before the keys, so it is destroyed after them and their handles close while still
    // impersonating.
    ActAs system(standin::identity::kSystemSid, regtest::kSystem);
    Key narrow;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"Software\\Vendor", narrow, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(narrow, u"bits", 32), ERROR_SUCCESS);
    EXPECT_EQ(NativeName(narrow), u"\\REGISTRY\\MACHINE\\SOFTWARE\\WOW6432Node\\Vendor");
    Key native;
    // Missing from the 64-bit view, which proves that the write above went to WOW6432Node alone.
    EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"Software\\Vendor", native, KEY_READ | KEY_WOW64_64KEY),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Vendor", native), ERROR_SUCCESS);
    // 32 as a little-endian DWORD.
    EXPECT_EQ(regtest::Read(native, u"bits").bytes, (std::vector<uint8_t>{32, 0, 0, 0}));
    Key software;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", software), ERROR_SUCCESS);
    Key relative;
    ASSERT_EQ(regtest::Open(software, u"Vendor", relative, KEY_READ | KEY_WOW64_32KEY), ERROR_SUCCESS)
        << "relative to a 64-bit SOFTWARE handle too";
    Key shared;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\Shared", shared, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    EXPECT_EQ(NativeName(shared), u"\\REGISTRY\\MACHINE\\SYSTEM\\Shared") << "only SOFTWARE is redirected";
}

TEST(RegistryViews, NativeNamesOfMachineAndUserKeys) {
    Key user;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient", user), ERROR_SUCCESS);
    EXPECT_EQ(NativeName(user), u"\\REGISTRY\\USER\\S-1-5-21-1000-1000-1000-1001\\Software\\Talmora\\KesvaClient");
    Key machine;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"software\\classes", machine), ERROR_SUCCESS);
    EXPECT_EQ(NativeName(machine), u"\\REGISTRY\\MACHINE\\SOFTWARE\\Classes") << "stored case";
    Key hive;
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, hive.Out()), ERROR_SUCCESS);
    EXPECT_EQ(NativeName(hive), u"\\REGISTRY\\USER\\S-1-5-21-1000-1000-1000-1001");

    ULONG length = 0;
    // Room for the 4-byte length field and three characters of the name.
    BYTE small[10];
    EXPECT_EQ(NtQueryKey(user, KeyNameInformation, small, sizeof small, &length), STATUS_BUFFER_OVERFLOW);
    // The full path has 72 characters, so 4 + 144 = 148 bytes are needed; the length field is
    // filled in even though the name does not fit.
    EXPECT_EQ(length, 4u + 2u * 72u);
    EXPECT_EQ(reinterpret_cast<KEY_NAME_INFORMATION*>(small)->NameLength, 2u * 72u);
    // Two bytes cannot hold even the length field, which gives a different status from a name cut
    // short.
    EXPECT_EQ(NtQueryKey(user, KeyNameInformation, small, 2, &length), STATUS_BUFFER_TOO_SMALL);
    // A predefined root is not a real open handle, so the native call rejects it.
    EXPECT_EQ(NtQueryKey(HKEY_LOCAL_MACHINE, KeyNameInformation, small, sizeof small, &length), STATUS_INVALID_HANDLE);
    EXPECT_EQ(NtQueryKey(user, KeyBasicInformation, small, sizeof small, &length), STATUS_INVALID_INFO_CLASS);
}

TEST(RegistryViews, ClassesRootIsTheMachinesSoftwareClasses) {
    {
        // The inner scope ends the impersonation, so the lookup below runs as the plain user.
        ActAs system(standin::identity::kSystemSid, regtest::kSystem);
        Key type;
        ASSERT_EQ(regtest::Create(HKEY_CLASSES_ROOT, u".kvc", type), ERROR_SUCCESS);
        // A null name sets the key's default value.
        ASSERT_EQ(regtest::SetString(type, nullptr, u"KesvaFile"), ERROR_SUCCESS);
    }
    Key machine;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.KVC", machine), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Read(machine, nullptr).bytes, regtest::Utf16Bytes(u"KesvaFile", true));
}

TEST(RegistryViews, UsersListsTheHives) {
    std::vector<std::u16string> hives = regtest::SubKeys(HKEY_USERS);
    EXPECT_NE(std::find(hives.begin(), hives.end(), u"S-1-5-21-1000-1000-1000-1001"), hives.end());
    Key software;
    ASSERT_EQ(regtest::Open(HKEY_USERS, u"S-1-5-21-1000-1000-1000-1001\\Software", software), ERROR_SUCCESS);
    Key newHive;
    // The path is empty, so this asks for full access to the root itself, which a plain user does
    // not get.
    EXPECT_EQ(regtest::Create(HKEY_USERS, u"", newHive), ERROR_ACCESS_DENIED);
}

TEST(RegistryViews, VolatileKeysLastUntilTheReboot) {
    Key persistent;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Session", persistent), ERROR_SUCCESS);
    Key temporary;
    ASSERT_EQ(regtest::Create(persistent, u"Now", temporary, KEY_ALL_ACCESS, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(temporary, u"pid", 7), ERROR_SUCCESS);
    Key below;
    // A stable key cannot lie under a volatile one, since its parent would vanish at the reboot.
    EXPECT_EQ(regtest::Create(temporary, u"Stable", below), ERROR_CHILD_MUST_BE_VOLATILE);
    ASSERT_EQ(regtest::Create(temporary, u"AlsoVolatile", below, KEY_ALL_ACCESS, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    Key sibling;
    ASSERT_EQ(regtest::Create(persistent, u"Later", sibling), ERROR_SUCCESS);
    // Listed by name, not by creation: "Now" was made first.
    EXPECT_EQ(regtest::SubKeys(persistent), (std::vector<std::u16string>{u"Later", u"Now"}));
    // Plays the part of the reboot: "Now" goes together with its child, while "Later" stays.
    ASSERT_EQ(standin::registry::control::DropVolatileKeys(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(regtest::SubKeys(persistent), std::vector<std::u16string>{u"Later"});
    // The handle is still open, but the key behind it is gone.
    EXPECT_EQ(regtest::Read(temporary, u"pid").status, ERROR_KEY_DELETED);
    EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Session"), ERROR_SUCCESS);
}

}  // namespace
