/*
 * Checks who may open, create and change registry keys, and what a handle still allows once it has
 * been opened. Rights are settled when a key is opened, from the caller's identity and the access
 * asked for, so the tests switch identity with a scoped ActAs and then go on using handles that
 * were opened under another one. Outside such a scope the calls run as a plain user whose own hive
 * is HKCU. The expected results are LSTATUS codes, chiefly ERROR_ACCESS_DENIED against
 * ERROR_SUCCESS.
 */
#include <gtest/gtest.h>

#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "tests/registry/registry_test_util.h"

namespace {

using regtest::ActAs;
using regtest::Key;

constexpr const char* kAlice = "S-1-5-21-1000-1000-1000-1002";
constexpr const char* kAdmin = "S-1-5-21-1000-1000-1000-1003";
constexpr const char* kGuest = "S-1-5-21-1000-1000-1000-501";
// The entries are tried in order, so the denials for guests (BG) and anonymous (AN) come before
// the grants to administrators (BA) and SYSTEM (SY). OICI lets new subkeys inherit them, which is
// what the check of Secured\Child depends on.
constexpr const char16_t* kSecuredSddl = u"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;BA)(A;OICI;GA;;;SY)";

TEST(RegistryAccess, AMachineWriteByANonAdministratorFailsWith5) {
    Key key;
    EXPECT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora", key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regtest::SetDword(HKEY_LOCAL_MACHINE, u"x", 1), ERROR_ACCESS_DENIED);
    {
        // Only the creation runs as SYSTEM. The scope ends before the next write, so that write is
        // made by the plain user through a handle SYSTEM opened.
        ActAs system(standin::identity::kSystemSid, regtest::kSystem);
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient", key), ERROR_SUCCESS);
        ASSERT_EQ(regtest::SetDword(key, u"InstOpt1", 1), ERROR_SUCCESS);
    }
    EXPECT_EQ(regtest::SetDword(key, u"InstOpt1", 2), ERROR_SUCCESS) << "the handle keeps the rights it was opened with";
    Key readable;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient", readable), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Read(readable, u"InstOpt1").bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
    Key writable;
    // Same key and same user as the read just above; only the requested access differs, so the
    // refusal comes from KEY_WRITE and not from the key being hidden.
    EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient", writable, KEY_WRITE),
              ERROR_ACCESS_DENIED);
    Key legacy;
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora\\KesvaClient", legacy.Out()), ERROR_SUCCESS)
        << "maximum allowed: read for a user";
    EXPECT_EQ(regtest::Read(legacy, u"InstOpt1").status, ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(legacy, u"InstOpt1", 3), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SHDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Talmora"), ERROR_ACCESS_DENIED);
    // Stays in force to the end of the test, so a further check for the plain user has to go above
    // this line.
    ActAs admin(kAdmin, regtest::kAdministrator);
    EXPECT_EQ(regtest::SetDword(HKEY_LOCAL_MACHINE, u"x", 1), ERROR_SUCCESS) << "administrators may";
}

TEST(RegistryAccess, AKeyOpenedForReadingRefusesWrites) {
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\ReadOnly", key), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(key, u"v", 1), ERROR_SUCCESS);
    Key reader;
    ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\ReadOnly", reader, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetDword(reader, u"v", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
    Key writer;
    ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\ReadOnly", writer, KEY_WRITE), ERROR_SUCCESS);
    // The rights are separate in both directions: KEY_WRITE carries neither KEY_QUERY_VALUE,
    // needed to read a value, nor KEY_ENUMERATE_SUB_KEYS, needed to list subkeys.
    EXPECT_EQ(regtest::Read(writer, u"v").status, ERROR_ACCESS_DENIED);
    WCHAR name[8];
    EXPECT_EQ(RegEnumKeyW(writer, 0, name, 8), ERROR_ACCESS_DENIED);
}

TEST(RegistryAccess, CurrentUserFollowsImpersonationButHkcuDoesNot) {
    Key own;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Whose", own), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetString(own, u"owner", u"process user"), ERROR_SUCCESS);
    {
        ActAs alice(kAlice, regtest::kUser);
        Key hive;
        // RegOpenCurrentUser looks at the identity of the calling thread, so it yields alice's
        // hive here, while HKEY_CURRENT_USER goes on meaning the hive of the process user.
        ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, hive.Out()), ERROR_SUCCESS);
        Key aliceKey;
        ASSERT_EQ(regtest::Create(hive, u"Software\\Whose", aliceKey), ERROR_SUCCESS);
        ASSERT_EQ(regtest::SetString(aliceKey, u"owner", u"alice"), ERROR_SUCCESS);
        Key stillMine;
        EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Whose", stillMine), ERROR_ACCESS_DENIED)
            << "HKCU stays the process user's hive, which alice may not open";
    }
    // Both hives hold the same path and value name, so finding the old text here shows that
    // alice's write did not land in this hive.
    EXPECT_EQ(regtest::Read(own, u"owner").bytes, regtest::Utf16Bytes(u"process user", true));
    Key throughUsers;
    {
        // SYSTEM is needed just for the open. The read after the scope works because the handle
        // keeps its rights, although the plain user is refused the same hive further down.
        ActAs system(standin::identity::kSystemSid, regtest::kSystem);
        ASSERT_EQ(regtest::Open(HKEY_USERS, (std::u16string(u"S-1-5-21-1000-1000-1000-1002\\Software\\Whose")).c_str(),
                                throughUsers),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(regtest::Read(throughUsers, u"owner").bytes, regtest::Utf16Bytes(u"alice", true))
        << "the value written under impersonation is in alice's hive";
    Key notMine;
    EXPECT_EQ(regtest::Open(HKEY_USERS, u"S-1-5-21-1000-1000-1000-1002\\Software", notMine), ERROR_ACCESS_DENIED)
        << "another user's hive is not open to a plain user";
    Key unknown;
    // A SID without a hive is reported as missing, not as forbidden, unlike alice's existing hive
    // above.
    EXPECT_EQ(regtest::Open(HKEY_USERS, u"S-1-5-21-9-9-9-9", unknown), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryAccess, TheSecuredKeyRefusesGuestsAndAnonymousAndAdmitsSystemAndAdministrators) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecuredSddl, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    {
        ActAs system(standin::identity::kSystemSid, regtest::kSystem);
        Key secured;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Secured", 0, nullptr, 0, KEY_ALL_ACCESS, &attributes,
                                  secured.Out(), nullptr),
                  ERROR_SUCCESS);
        Key child;
        ASSERT_EQ(regtest::Create(secured, u"Child", child), ERROR_SUCCESS);
    }
    // The conversion allocates the descriptor and leaves it to the caller to release with
    // LocalFree. It must live until RegCreateKeyExW has returned, because the attributes only
    // point to it.
    LocalFree(descriptor);
    struct Case {
        const char* sid;
        int role;
        LSTATUS status;
    };
    const Case cases[] = {
        {kGuest, regtest::kGuest, ERROR_ACCESS_DENIED},
        {standin::identity::kAnonymousSid, regtest::kAnonymous, ERROR_ACCESS_DENIED},
        {standin::identity::kSystemSid, regtest::kSystem, ERROR_SUCCESS},
        {kAdmin, regtest::kAdministrator, ERROR_SUCCESS},
    };
    // Each identity tries both the secured key and its child, for reading and for full access. The
    // child was created without naming this descriptor, so its results depend on inheritance.
    for (const Case& c : cases) {
        ActAs who(c.sid, c.role);
        for (const char16_t* path : {u"SOFTWARE\\Secured", u"SOFTWARE\\Secured\\Child"}) {
            Key key;
            EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, path, key, KEY_READ), c.status) << c.sid;
            EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, path, key, KEY_ALL_ACCESS), c.status) << c.sid;
        }
    }
}

TEST(RegistryAccess, SetKeySecurityReplacesTheDacl) {
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, u"Software\\Guarded", key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // P keeps inherited entries out, which leaves one grant: key read (KR) for the user running
    // the test. No entry gives write access, so the later KEY_WRITE open has to fail even for the
    // user who created the key.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;CI;KR;;;S-1-5-21-1000-1000-1000-1001)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    Key again;
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Guarded", again, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software\\Guarded", again, KEY_WRITE), ERROR_ACCESS_DENIED);
    Key reader;
    // A valid descriptor goes through a KEY_READ handle, so the refusal can only concern the
    // handle's rights.
    ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, u"Software", reader, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(reader, DACL_SECURITY_INFORMATION, descriptor), ERROR_ACCESS_DENIED)
        << "no WRITE_DAC";
    LocalFree(descriptor);
    // Apart from the leading revision byte everything is zero, so no control flag announces a
    // DACL. The handle is the one that changed the DACL successfully above, hence the error is
    // about the descriptor and not about access.
    BYTE garbage[20] = {1, 0, 0, 0};
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, garbage), ERROR_INVALID_SECURITY_DESCR);
}

}  // namespace
