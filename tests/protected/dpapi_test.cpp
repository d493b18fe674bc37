// Data protection stand-in: fresh output every call, the entropy and every byte of the blob bound, the
// scope kept in the blob, machine scope open to every account and machine, user scope to its user alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/crypt/dpapi.h"
#include "platform/win32/errors.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/root.h"
#include "platform/win32/token.h"
#include "tests/crypto/child_process.h"
#include "tests/protected/protected_test_support.h"

namespace {

using protectedtest::AsUser;
using protectedtest::kOtherUser;
// Carries the parent's blob, as hex text, to the child run of DpapiChild.OpensMachineBlob. An
// empty value tells that test it was not started by a parent.
constexpr const char* kChildBlob = "TESSOLINK_DPAPI_CHILD_BLOB";

std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Borrows the vector's storage without copying, so the vector must outlive the returned blob and
// must not be resized meanwhile. The parameter is a non-const reference because pbData is a
// mutable pointer.
DATA_BLOB BlobOf(std::vector<BYTE>& bytes) { return DATA_BLOB{static_cast<DWORD>(bytes.size()), bytes.data()}; }

// Takes over a buffer the API allocated: copies it out, releases it with LocalFree and clears the
// caller's blob so no dangling pointer stays behind. A zeroed blob, as after a failed call, gives
// an empty vector.
std::vector<BYTE> Take(DATA_BLOB& blob) {
    std::vector<BYTE> bytes(blob.pbData, blob.pbData + blob.cbData);
    LocalFree(blob.pbData);
    blob = DATA_BLOB{0, nullptr};
    return bytes;
}

// Protects `plain` and returns the blob; fails the test when the call fails.
std::vector<BYTE> Protect(std::vector<BYTE> plain, std::vector<BYTE> entropy, DWORD flags) {
    // `plain` and `entropy` are by-value copies, which gives BlobOf mutable storage that lives
    // until the call has returned.
    DATA_BLOB in = BlobOf(plain);
    DATA_BLOB extra = BlobOf(entropy);
    DATA_BLOB out{};
    // Empty entropy goes in as a null pointer, not as a blob of length 0. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value; after a failure the caller gets an
    // empty vector.
    EXPECT_TRUE(CryptProtectData(&in, nullptr, entropy.empty() ? nullptr : &extra, nullptr, nullptr, flags, &out));
    return Take(out);
}

// The plaintext, or nothing with the last error in `error`.
std::optional<std::vector<BYTE>> Unprotect(std::vector<BYTE> blob, std::vector<BYTE> entropy, DWORD flags,
                                           DWORD* error = nullptr) {
    DATA_BLOB in = BlobOf(blob);
    DATA_BLOB extra = BlobOf(entropy);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, entropy.empty() ? nullptr : &extra, nullptr, nullptr, flags, &out)) {
        // Read straight after the failed call, before another call can replace the thread's last
        // error.
        if (error != nullptr) *error = GetLastError();
        return std::nullopt;
    }
    // Empty plaintext comes back as an engaged optional holding an empty vector, so it stays
    // distinct from a failure, which is nullopt.
    return Take(out);
}

std::string Hex(const std::vector<BYTE>& bytes) { return protectedtest::Hex(std::string(bytes.begin(), bytes.end())); }

std::vector<BYTE> FromHex(const std::string& hex) {
    const std::string bytes = protectedtest::FromHex(hex);
    return {bytes.begin(), bytes.end()};
}

struct ScopeCase {
    const char* name;
    DWORD flags;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ScopeCase& scopeCase, std::ostream* out) { *out << scopeCase.name; }

class DpapiScope : public testing::TestWithParam<ScopeCase> {};

TEST_P(DpapiScope, RoundTripsAndDiffersOnEveryCall) {
    const std::vector<BYTE> entropy(64, 0x5A);
    // The lengths cover nothing, one byte, text with a zero byte inside, and 5000 bytes. The
    // explicit 10 keeps "word" after the zero; without it the string would end at five bytes.
    for (const std::string& text : {std::string(), std::string("x"), std::string("p\xC3\xA4ss\0word", 10),
                                    std::string(5000, 'q')}) {
        const std::vector<BYTE> first = Protect(Bytes(text), entropy, GetParam().flags);
        const std::vector<BYTE> second = Protect(Bytes(text), entropy, GetParam().flags);
        EXPECT_NE(first, second) << "two protections of one text must differ";
        EXPECT_EQ(Unprotect(first, entropy, GetParam().flags), Bytes(text));
        // Flags of 0 are passed for the machine case too, so success here shows that unprotecting
        // takes the scope from the blob.
        EXPECT_EQ(Unprotect(second, entropy, 0), Bytes(text)) << "the scope comes from the blob, not the flags";
        // Short texts are left out because the search would prove nothing: empty text is found at
        // position 0 of any string, and the two digits of "x", 78, can turn up by chance.
        if (text.size() >= 4) {
            EXPECT_EQ(Hex(first).find(Hex(Bytes(text))), std::string::npos) << "plaintext visible in the blob";
        }
    }
}

TEST_P(DpapiScope, WrongEntropyOrAnyChangedByteFails) {
    const std::vector<BYTE> entropy(64, 0x11);
    const std::vector<BYTE> blob = Protect(Bytes("secret text"), entropy, GetParam().flags);
    DWORD error = 0;
    std::vector<BYTE> wrong = entropy;
    // Flips one bit of the last entropy byte, 0x11 to 0x10, which shows that the entropy counts to
    // its very end.
    wrong[63] ^= 1;
    EXPECT_FALSE(Unprotect(blob, wrong, GetParam().flags, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_FALSE(Unprotect(blob, {}, GetParam().flags)) << "entropy left out";
    for (size_t i = 0; i < blob.size(); ++i) {
        // A fresh copy on each pass keeps exactly one byte wrong at a time, so a byte that is not
        // covered by the check is named by its index.
        std::vector<BYTE> changed = blob;
        changed[i] ^= 0x80;
        EXPECT_FALSE(Unprotect(changed, entropy, GetParam().flags)) << "byte " << i;
    }
    // Cuts to nothing, to a few bytes and to one byte short; the last is the case a loose length
    // check would let through.
    for (size_t length : {size_t{0}, size_t{5}, blob.size() - 1}) {
        EXPECT_FALSE(Unprotect(std::vector<BYTE>(blob.begin(), blob.begin() + static_cast<long>(length)), entropy,
                               GetParam().flags))
            << "cut to " << length;
    }
    // A surplus byte at the end must be refused too, not ignored.
    std::vector<BYTE> longer = blob;
    longer.push_back(0);
    EXPECT_FALSE(Unprotect(longer, entropy, GetParam().flags));
}

// The user scope runs twice, with CRYPTPROTECT_UI_FORBIDDEN and with no flags, as both must behave
// alike. The names become part of the test names, where GoogleTest allows letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scopes, DpapiScope,
                         testing::Values(ScopeCase{"User", CRYPTPROTECT_UI_FORBIDDEN}, ScopeCase{"UserNoFlags", 0},
                                         ScopeCase{"Machine", CRYPTPROTECT_LOCAL_MACHINE}),
                         [](const auto& scopeCase) { return std::string(scopeCase.param.name); });

TEST(Dpapi, UserScopeFollowsTheThreadsIdentity) {
    const std::vector<BYTE> entropy(64, 0x22);
    const std::vector<BYTE> mine = Protect(Bytes("mine"), entropy, CRYPTPROTECT_UI_FORBIDDEN);
    const std::vector<BYTE> machine = Protect(Bytes("shared"), entropy, CRYPTPROTECT_LOCAL_MACHINE);
    // Declared outside the block so that the other user's blob survives the end of the
    // impersonation and can be tried again as the process user.
    std::vector<BYTE> theirs;
    {
        AsUser other(kOtherUser);
        ASSERT_TRUE(other.ok());
        DWORD error = 0;
        EXPECT_FALSE(Unprotect(mine, entropy, CRYPTPROTECT_UI_FORBIDDEN, &error)) << "another user's blob";
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_DATA));
        // The flags ask for no machine scope, yet the machine blob opens for the other user.
        EXPECT_EQ(Unprotect(machine, entropy, CRYPTPROTECT_UI_FORBIDDEN), Bytes("shared"));
        theirs = Protect(Bytes("theirs"), entropy, CRYPTPROTECT_UI_FORBIDDEN);
        EXPECT_EQ(Unprotect(theirs, entropy, 0), Bytes("theirs"));
    }
    EXPECT_FALSE(Unprotect(theirs, entropy, 0)) << "back as the process user";
    EXPECT_EQ(Unprotect(mine, entropy, 0), Bytes("mine"));
}

TEST(Dpapi, KeysAreFilesOfTheRightReaders) {
    // These two calls make sure both key files exist before stat looks at them; the blobs
    // themselves are not needed.
    Protect(Bytes("a"), {}, 0);
    Protect(Bytes("b"), {}, CRYPTPROTECT_LOCAL_MACHINE);
    struct stat machine {};
    struct stat user {};
    ASSERT_EQ(stat(standin::DpapiMachineKeyPath().c_str(), &machine), 0);
    ASSERT_EQ(stat(standin::DpapiUserKeyPath(standin::identity::ProcessSid()).c_str(), &user), 0);
    // Masking with 0777 drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(machine.st_mode & 0777, 0644u) << "every local account reads the machine key";
    EXPECT_EQ(user.st_mode & 0777, 0600u) << "a user key is its owner's alone";
    EXPECT_EQ(machine.st_size, 32);
    EXPECT_EQ(user.st_size, 32);
}

TEST(Dpapi, ConcurrentFirstUsesShareOneKey) {
    const std::vector<BYTE> entropy(64, 0x33);
    // Sized before the threads start: each thread keeps a reference to its own element, and
    // growing the vector later would leave those references dangling.
    std::vector<std::vector<BYTE>> blobs(8);
    std::vector<std::thread> threads;
    for (auto& blob : blobs) {
        threads.emplace_back([&blob, &entropy] { blob = Protect(Bytes("race"), entropy, CRYPTPROTECT_LOCAL_MACHINE); });
    }
    for (auto& thread : threads) thread.join();
    // Runs after all joins. If two threads had each made a key and one file had replaced the
    // other, a blob sealed under the lost key would fail here.
    for (const auto& blob : blobs) EXPECT_EQ(Unprotect(blob, entropy, 0), Bytes("race"));
}

TEST(Dpapi, RefusesWhatItDoesNotSupport) {
    std::vector<BYTE> plain = Bytes("x");
    DATA_BLOB in = BlobOf(plain);
    DATA_BLOB out{};
    // The input and output are valid, so the flag value alone causes the refusal.
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0x10, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CryptProtectData(&in, u"label", nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    // Claims four bytes but has no pointer, so it must be refused before anything reads through
    // it.
    DATA_BLOB badEntropy{4, nullptr};
    EXPECT_FALSE(CryptProtectData(&in, nullptr, &badEntropy, nullptr, nullptr, 0, &out));
    // `out` started zeroed and went through the refused calls above, so a null pointer shows that
    // none of them left a buffer in it.
    EXPECT_EQ(out.pbData, nullptr);
    // Sealed without entropy or a label, so the request for a description is the one unsupported
    // thing in the call below.
    std::vector<BYTE> blob = Protect(Bytes("x"), {}, 0);
    DATA_BLOB sealed = BlobOf(blob);
    LPWSTR description = nullptr;
    EXPECT_FALSE(CryptUnprotectData(&sealed, &description, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// Run in a child: under another identity it opens the parent's machine blob; under another root (another
// machine) it does not.
TEST(DpapiChild, OpensMachineBlob) {
    const std::string blob = cryptotest::ChildValue(kChildBlob);
    if (blob.empty()) GTEST_SKIP() << "run by the parent test";
    const bool expectOpen = cryptotest::ChildValue("TESSOLINK_DPAPI_CHILD_EXPECT") == "open";
    // The entropy must equal the 64 bytes of 0x44 the parent sealed with; otherwise the "closed"
    // run would pass for the wrong reason.
    EXPECT_EQ(Unprotect(FromHex(blob), std::vector<BYTE>(64, 0x44), 0).has_value(), expectOpen);
}

TEST(Dpapi, MachineBlobOpensForAnotherAccountButNotOnAnotherMachine) {
    const std::vector<BYTE> blob = Protect(Bytes("machine wide"), std::vector<BYTE>(64, 0x44), CRYPTPROTECT_LOCAL_MACHINE);
    // This child changes the identity and keeps the root; the second one changes the root and sets
    // no identity. Each run therefore tests one difference.
    const auto sameMachine = cryptotest::RunChildTest(
        "DpapiChild.OpensMachineBlob",
        {{kChildBlob, Hex(blob)}, {"TESSOLINK_DPAPI_CHILD_EXPECT", "open"}, {standin::kIdentityVariable, kOtherUser}});
    EXPECT_TRUE(sameMachine.Passed()) << sameMachine.output;
    const std::string otherRoot = standin::RootPath("other-machine", true);
    const auto otherMachine = cryptotest::RunChildTest(
        "DpapiChild.OpensMachineBlob",
        {{kChildBlob, Hex(blob)}, {"TESSOLINK_DPAPI_CHILD_EXPECT", "closed"}, {standin::kRootVariable, otherRoot}});
    EXPECT_TRUE(otherMachine.Passed()) << otherMachine.output;
}

}  // namespace
