// The per-user store: round trips, limits, the legacy "Enc " intake, damaged entries, the interactive user
// it works as, and the display name of a certificate subject.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/config/dpapi_store.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "platform/suite/utilsdll/buffer_crypto.h"
#include "platform/suite/utilsdll/hex_codec.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/root.h"
#include "platform/win32/token.h"
#include "tests/crypto/child_process.h"

namespace {

using namespace tessolink::config;

constexpr char16_t kStorePath[] = u"software\\Talmora\\KesvaClient\\KA_DPSTORE";
// The well-known SID of the local system account.
constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kConsoleUser = "S-1-5-21-1000-1000-1000-1002";
constexpr const char* kOtherUser = "S-1-5-21-1000-1000-1000-1003";
constexpr const char* kRole = "TESSOLINK_STORE_CHILD";

// The terminator is part of the bytes, two more than the characters need. The legacy check depends
// on it.
std::vector<BYTE> WideBytes(const std::u16string& text) {
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

struct Got {
    int rc;
    std::vector<BYTE> bytes;
};

// Reads an entry through the public call and checks its failure contract on the way: the output
// pointer and size start as junk, and a failed call must reset them to null and 0. The bytes are
// copied before the buffer goes back to the store's own free function, which is also called with
// the null of a failed read.
Got Get(const char16_t* name) {
    BYTE* data = reinterpret_cast<BYTE*>(1);
    DWORD size = 7;
    Got got{KcDpapiPerUserGet(name, &data, &size), {}};
    if (got.rc == 0) got.bytes.assign(data, data + size);
    if (got.rc != 0) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    KcDpapiPerUserFree(data);
    return got;
}

// Not fit for empty data: an empty vector may hand out a null pointer, and null means delete.
int Set(const char16_t* name, const std::vector<BYTE>& bytes) {
    return KcDpapiPerUserSet(name, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Reads the raw registry text, past the store's decryption. A missing key and a missing value both
// come back as empty text, so callers that need the entry must check for that.
std::u16string StoredText(HKEY hive, const char16_t* name) {
    HKEY store = RegUtilOpenKey(hive, kStorePath);
    if (store == nullptr) return {};
    WCHAR* text = nullptr;
    DWORD length = 0;
    std::u16string out;
    if (RegUtilQueryString(store, name, &text, &length)) out = text;
    RegUtilFree(text);
    RegUtilCloseKey(store);
    return out;
}

// An "Enc " text under the setting's key data, as older versions stored it.
std::u16string EncText(const std::string& plain) {
    std::string keyData;
    EXPECT_TRUE(ReadEncKeyData(keyData));
    // The sealed form is longer than the plain text by a fixed amount, which the output buffer has
    // to include.
    std::vector<BYTE> sealed(plain.size() + kBufferCryptoGrowth);
    const int length = encrypt_buffer(reinterpret_cast<const BYTE*>(keyData.data()), static_cast<DWORD>(keyData.size()),
                                      reinterpret_cast<const BYTE*>(plain.data()), static_cast<DWORD>(plain.size()),
                                      sealed.data(), static_cast<DWORD>(sealed.size()));
    EXPECT_GT(length, 0);
    // Two digits a byte and one place for the terminator, which the resize below drops again. A
    // single plain byte seals to 29 bytes and so to 58 digits.
    std::u16string hex(2 * static_cast<size_t>(length) + 1, u'\0');
    bin2hexW(sealed.data(), static_cast<DWORD>(length), hex.data(), static_cast<DWORD>(hex.size()));
    hex.resize(2 * static_cast<size_t>(length));
    return u"Enc " + hex;
}

TEST(UserStore, SetThenGetReturnsTheSameBytesAndHidesThem) {
    const std::u16string secret = u"Tunnel-Kennwort ü 東京";
    ASSERT_EQ(Set(u"[SV]:office:[c]", WideBytes(secret)), 0);
    const Got got = Get(u"[SV]:office:[c]");
    ASSERT_EQ(got.rc, 0);
    EXPECT_EQ(got.bytes, WideBytes(secret));
    const std::u16string stored = StoredText(HKEY_CURRENT_USER, u"[SV]:office:[c]");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
    // The first 8 bytes are the four characters "Tunn" in UTF-16, in hex 540075006E006E00. Finding
    // these digits in the registry would mean that the data was only encoded.
    const std::string utf16(reinterpret_cast<const char*>(secret.data()), 8);
    std::string hexOfUtf16;
    for (unsigned char c : utf16) {
        static const char d[] = "0123456789ABCDEF";
        hexOfUtf16 += d[c >> 4];
        hexOfUtf16 += d[c & 15];
    }
    EXPECT_EQ(std::string(stored.begin(), stored.end()).find(hexOfUtf16), std::string::npos);
    // The data written is the digits and two zero characters.
    HKEY store = RegUtilOpenKey(HKEY_CURRENT_USER, kStorePath);
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(store, u"[SV]:office:[c]", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, (stored.size() + 2) * 2);
    RegUtilCloseKey(store);
    // Zero bytes inside the data show that the length comes from the stored blob and not from a
    // terminator.
    ASSERT_EQ(Set(u"binary", {0, 1, 2, 0, 255}), 0);
    EXPECT_EQ(Get(u"binary").bytes, (std::vector<BYTE>{0, 1, 2, 0, 255}));
    // A valid pointer with size 0 is needed here, since a null pointer would delete the entry
    // instead.
    const BYTE none = 0;
    ASSERT_EQ(KcDpapiPerUserSet(u"empty", &none, 0), 0) << "empty data (not null) is stored";
    const Got empty = Get(u"empty");
    EXPECT_EQ(empty.rc, 0);
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(UserStore, SizeLimitAndNames) {
    // Exactly the limit is accepted and one byte more is refused with -1, before the existing
    // entry is touched.
    const std::vector<BYTE> largest(kStoreMaxData, 0x41);
    ASSERT_EQ(Set(u"large", largest), 0);
    EXPECT_EQ(Get(u"large").bytes, largest);
    EXPECT_EQ(Set(u"large", std::vector<BYTE>(kStoreMaxData + 1, 0x41)), -1);
    EXPECT_EQ(Get(u"large").bytes.size(), kStoreMaxData) << "the refused write changed nothing";
    EXPECT_EQ(KcDpapiPerUserSet(nullptr, largest.data(), 1), -1);
    EXPECT_EQ(KcDpapiPerUserSet(u"", largest.data(), 1), -1);
    BYTE* data = nullptr;
    DWORD size = 0;
    EXPECT_EQ(KcDpapiPerUserGet(nullptr, &data, &size), -1);
    EXPECT_EQ(KcDpapiPerUserGet(u"", &data, &size), -1);
}

TEST(UserStore, DeleteAndMissingEntries) {
    // The order matters: -12 stands for a missing store key, and the delete that follows leaves
    // the key in place, so the same lookup then gives -15 for a missing entry.
    EXPECT_EQ(Get(u"never").rc, -12) << "no store key yet";
    EXPECT_EQ(KcDpapiPerUserSet(u"never", nullptr, 0), 0) << "deleting what is not there succeeds";
    EXPECT_EQ(Get(u"never").rc, -15);
    ASSERT_EQ(Set(u"gone", {1, 2, 3}), 0);
    EXPECT_EQ(KcDpapiPerUserSet(u"gone", nullptr, 0), 0);
    EXPECT_EQ(Get(u"gone").rc, -15);
    HKEY store = RegUtilOpenKey(HKEY_CURRENT_USER, kStorePath);
    // An entry of another registry type is treated as if it were missing.
    ASSERT_EQ(RegUtilSetDword(store, u"number", 1), 1);
    RegUtilCloseKey(store);
    EXPECT_EQ(Get(u"number").rc, -15) << "not REG_SZ";
}

TEST(UserStore, LegacyEncTextIsStoredDecrypted) {
    // The escapes are the UTF-8 bytes of ü. The store decrypts, converts to UTF-16 and keeps the
    // terminator, so the result equals the wide text below.
    const std::u16string legacy = EncText("altes Kennwort \xC3\xBC");
    ASSERT_EQ(Set(u"legacy", WideBytes(legacy)), 0);
    EXPECT_EQ(Get(u"legacy").bytes, WideBytes(u"altes Kennwort ü"));
    // Without its terminator inside the size, or at 2048 bytes and more, the text is stored as given.
    std::vector<BYTE> unterminated = WideBytes(legacy);
    // Drops the two bytes of the terminator, which turns the text into ordinary data.
    unterminated.resize(unterminated.size() - 2);
    ASSERT_EQ(Set(u"raw", unterminated), 0);
    EXPECT_EQ(Get(u"raw").bytes, unterminated);
    // Padding stops at the first length that is no longer below the limit, counting the
    // terminator, so the boundary itself is tested.
    std::u16string padded = legacy;
    while ((padded.size() + 1) * 2 < kStoreLegacyLimit) padded += u'0';
    ASSERT_EQ(Set(u"big", WideBytes(padded)), 0);
    EXPECT_EQ(Get(u"big").bytes, WideBytes(padded));
    // The prefix is right but "zz" is not hex. The caller still gets its bytes back unchanged.
    const std::u16string bad = u"Enc 0011zz";
    ASSERT_EQ(Set(u"bad", WideBytes(bad)), 0) << "a failed legacy decode is no error";
    EXPECT_EQ(Get(u"bad").bytes, WideBytes(bad));
}

TEST(UserStore, DamagedEntriesFailWithTheirCodes) {
    ASSERT_EQ(Set(u"e", {1, 2, 3, 4}), 0);
    const std::u16string good = StoredText(HKEY_CURRENT_USER, u"e");
    HKEY store = RegUtilOpenKey(HKEY_CURRENT_USER, kStorePath);
    struct Case {
        std::u16string text;
        int rc;
    };
    // Changing the last digit keeps the text valid hex, so it passes the decoder and has to be
    // caught when the blob is opened.
    std::u16string flipped = good;
    flipped[good.size() - 1] = flipped.back() == u'0' ? u'1' : u'0';
    // -25 is text that cannot be read as hex, by an odd count or a wrong character. -30 is hex
    // that decodes but does not open: no bytes at all, a blob cut to 20 bytes, or one with a
    // changed digit.
    const Case cases[] = {
        {u"", -30}, {u"ABC", -25}, {u"GG", -25}, {good.substr(0, 40), -30}, {flipped, -30},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RegUtilSetString(store, u"e", c.text.c_str()), 1);
        EXPECT_EQ(Get(u"e").rc, c.rc) << std::string(c.text.begin(), c.text.end());
    }
    RegUtilCloseKey(store);
}

TEST(UserStore, AnotherUsersEntryDoesNotOpen) {
    ASSERT_EQ(Set(u"mine", {9, 9}), 0);
    // Taken before the identity changes, while HKEY_CURRENT_USER still refers to the user who
    // wrote it.
    const std::u16string stored = StoredText(HKEY_CURRENT_USER, u"mine");
    ASSERT_TRUE(standin::identity::control::AddUser(kOtherUser, "other", standin::identity::Role::User));
    HANDLE token = standin::identity::control::CreateUserToken(kOtherUser);
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    // The thread keeps its own reference to the token, so the handle can be closed while the
    // impersonation lasts.
    CloseHandle(token);
    HKEY hive = nullptr;
    // HKEY_CURRENT_USER may stay bound to the process's user, so the hive of the impersonated user
    // is opened explicitly.
    ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &hive), 0);
    // Created, not opened, because this user has stored nothing so far.
    HKEY store = RegUtilCreateKey(hive, kStorePath);
    ASSERT_EQ(RegUtilSetString(store, u"mine", stored.c_str()), 1);
    RegUtilCloseKey(store);
    RegCloseKey(hive);
    // -30 and not -15: the entry is found in this user's hive, but its protection is bound to the
    // user who made it.
    EXPECT_EQ(Get(u"mine").rc, -30) << "the copied blob is another user's";
    RevertToSelf();
}

// The capacity counts characters with the terminator, so 4 leaves room for "abc".
struct DisplayCase {
    const char16_t* subject;
    int capacity;
    const char16_t* expected;
};

TEST(UserStore, CertSubjectDisplayName) {
    // CN is taken before OU, O and E wherever it stands; without it OU goes before O, and E before
    // C. With none of the known tags, the first value is used without its leading spaces. Quotes
    // keep a comma inside the value and may lack their closing mark. A line break ends the value.
    const DisplayCase cases[] = {
        {u"C=DE, O=Talmora, CN=Anna Berg, E=anna@example.com", 64, u"Anna Berg"},
        {u"CN=Anna Berg,OU=Sales", 64, u"Anna Berg"},
        {u"C=DE, OU=Sales Team, O=Talmora", 64, u"Sales Team"},
        {u"C=DE, E=anna@example.com", 64, u"anna@example.com"},
        {u"X=   value, Y=z", 64, u"value"},
        {u"CN=\"Berg, Anna\", O=T", 64, u"Berg, Anna"},
        {u"CN=\"Berg, Anna", 64, u"Berg, Anna"},
        {u"CN=\"a\r\nb\"", 64, u"a"},
        {u"CN=ab\ncd", 64, u"ab"},
        {u"CN=abcdef", 4, u"abc"},
        {u"CN=\"ab\"", 4, u"ab"},
        {u"CN=abcdef", 1, u""},
        {u"no tags here", 64, u""},
        {u"CN=", 64, u""},
    };
    for (const DisplayCase& c : cases) {
        // Filled with '#', so the comparison holds only if the function wrote its own terminator.
        std::vector<WCHAR> out(static_cast<size_t>(c.capacity) + 1, u'#');
        EXPECT_EQ(GetCertSubjectDisplayName(c.subject, out.data(), c.capacity), out.data());
        EXPECT_EQ(std::u16string(out.data()), c.expected) << std::string(c.subject, c.subject + 10) << " cap " << c.capacity;
    }
    WCHAR untouched[2] = {u'#', 0};
    // With no room even for the terminator nothing may be written, but the buffer is still
    // returned.
    EXPECT_EQ(GetCertSubjectDisplayName(u"CN=x", untouched, 0), untouched);
    EXPECT_EQ(untouched[0], u'#');
}

TEST(UserStore, IsLegacyEncText) {
    // Five characters and the terminator make 6. The prefix is compared with case and needs its
    // space, which "Enc" and "EncLM" lack in fourth place.
    EXPECT_EQ(IsLegacyEncText(u"Enc A", 6), 1);
    EXPECT_EQ(IsLegacyEncText(u"Enc A", 5), 0) << "the last character must be the terminator";
    EXPECT_EQ(IsLegacyEncText(u"Enc", 4), 0);
    EXPECT_EQ(IsLegacyEncText(u"EncLM A", 8), 0);
    EXPECT_EQ(IsLegacyEncText(u"enc A", 6), 0);
    EXPECT_EQ(IsLegacyEncText(nullptr, 6), 0);
}

// Children running as the system, where the store impersonates the interactive user.
TEST(UserStoreChild, ActsAsTold) {
    // The parent test passes the role to the child process. In a normal run it is empty and the
    // test is skipped.
    const std::string role = cryptotest::ChildValue(kRole);
    if (role.empty()) GTEST_SKIP() << "run by the parent test";
    namespace control = standin::identity::control;
    ASSERT_TRUE(control::AddUser(kConsoleUser, "console", standin::identity::Role::User));
    ASSERT_TRUE(control::AddUser(kOtherUser, "other", standin::identity::Role::User));
    if (role == "console") {
        ASSERT_TRUE(control::AddSession(1, kConsoleUser, true));
    } else {
        // Without a console session the store has to find the user through the running shell. The
        // user is signed in to session 2, where two processes have the shell's file name.
        ASSERT_TRUE(control::AddSession(1, "", false));  // no console session
        ASSERT_TRUE(control::AddSession(2, kConsoleUser, false));
        // Listed first and owned by another user: a search by file name alone would write the
        // entry to the wrong hive.
        ASSERT_NE(control::AddProcess("explorer.exe", "C:\\Users\\x\\explorer.exe", 2, kOtherUser), 0u)
            << "a look-alike that is not the system's shell";
        ASSERT_NE(control::AddProcess("explorer.exe", "C:\\Windows\\explorer.exe", 2, kConsoleUser), 0u);
    }
    // In the console case the caller already acts as another user, and the store's revert must give that
    // back. (Opening the shell's token needs the system's own rights, so that case starts as the system.)
    const std::string caller = role == "console" ? kOtherUser : kSystem;
    if (role == "console") {
        HANDLE token = control::CreateUserToken(kOtherUser);
        ASSERT_TRUE(ImpersonateLoggedOnUser(token));
        CloseHandle(token);
    }
    // The store switches to the interactive user for the write and must return to the caller's
    // identity, which may itself be an impersonated one. A plain revert would leave the console
    // case as the system.
    ASSERT_EQ(Set(u"entry", {7, 7, 7}), 0);
    EXPECT_EQ(standin::identity::ThreadSid(), caller) << "the caller's identity is restored";
    EXPECT_EQ(Get(u"entry").bytes, (std::vector<BYTE>{7, 7, 7}));
    EXPECT_EQ(standin::identity::ThreadSid(), caller);
    HKEY hive = nullptr;
    // Opens the hive of the identity the thread has now, the caller's, where the entry must not
    // appear.
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &hive), 0);
    EXPECT_TRUE(StoredText(hive, u"entry").empty()) << "not in the caller's own hive";
    RegCloseKey(hive);
    // Back to the system first, so that the console user's token is made and used from the
    // process's own identity.
    RevertToSelf();
    HANDLE console = control::CreateUserToken(kConsoleUser);
    ASSERT_TRUE(ImpersonateLoggedOnUser(console));
    CloseHandle(console);
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &hive), 0);
    EXPECT_FALSE(StoredText(hive, u"entry").empty()) << "in the interactive user's hive";
    RegCloseKey(hive);
    RevertToSelf();
}

// The starting identity is passed to a process in its environment, so the cases run as children
// that begin as the system. The child's output is shown on failure, since its own assertions are
// not visible here.
TEST(UserStore, WorksAsTheConsoleUserOrTheOneSystemShellsUser) {
    for (const char* role : {"console", "shell"}) {
        const auto child = cryptotest::RunChildTest("UserStoreChild.ActsAsTold",
                                                    {{kRole, role}, {standin::kIdentityVariable, kSystem}});
        EXPECT_TRUE(child.Passed()) << role << "\n" << child.output;
    }
}

}  // namespace
