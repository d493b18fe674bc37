// Memory protection: in place, length-preserving, blocks of 16 only, not bound to the address; a key per
// process for the same-process scope and one per boot, shared by every process, for the cross-process one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crypt/protect_memory.h"
#include "platform/win32/errors.h"
#include "tests/crypto/child_process.h"

namespace {

// Exercises CryptProtectMemory and CryptUnprotectMemory, first with the same cases for both scopes
// and then with tests of what sets the scopes apart. Pattern supplies plaintext that any process
// can rebuild from the length alone. For the process test, the parent hands its protected buffer
// to a child as hex under this marker; the child unprotects it and prints its own same-process
// result for the parent to search.
constexpr const char* kChildMarker = "TESSOLINK_PROTECT_MEMORY_CHILD";

// Writes two lower-case digits per byte, high half first, so 0x0A becomes "0a" and FromHex can cut
// the text into pairs.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A last digit without a partner is dropped, and an empty string gives an empty vector. Text that
// is not hex makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Starts 3, 10, 17 and repeats only after 256 bytes, because 7 is odd; neighbouring blocks
// therefore differ.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// The name becomes part of the test's name, so it must hold only characters GoogleTest accepts
// there.
struct ScopeCase {
    const char* name;
    DWORD flags;
};

class ProtectMemoryScope : public testing::TestWithParam<ScopeCase> {};

TEST_P(ProtectMemoryScope, RoundTripsInPlaceAndChangesEveryBlock) {
    for (size_t size : {16u, 64u, 128u, 4096u}) {
        std::vector<uint8_t> buffer = Pattern(size);
        const std::vector<uint8_t> plain = buffer;
        ASSERT_TRUE(CryptProtectMemory(buffer.data(), static_cast<DWORD>(size), GetParam().flags)) << size;
        EXPECT_EQ(buffer.size(), size);
        // Compares block by block: a check of the whole buffer would still pass if a single block
        // had stayed in plain.
        for (size_t block = 0; block < size; block += 16) {
            EXPECT_NE(std::memcmp(buffer.data() + block, plain.data() + block, 16), 0) << "block " << block;
        }
        ASSERT_TRUE(CryptUnprotectMemory(buffer.data(), static_cast<DWORD>(size), GetParam().flags));
        EXPECT_EQ(buffer, plain);
    }
}

TEST_P(ProtectMemoryScope, ResultDoesNotDependOnTheAddress) {
    std::vector<uint8_t> first = Pattern(64);
    std::vector<uint8_t> second(128, 0);
    // Puts the same plaintext at bytes 48 to 111 of a larger buffer, so that only the address
    // differs.
    std::memcpy(second.data() + 48, first.data(), 64);
    ASSERT_TRUE(CryptProtectMemory(first.data(), 64, GetParam().flags));
    ASSERT_TRUE(CryptProtectMemory(second.data() + 48, 64, GetParam().flags));
    EXPECT_EQ(std::memcmp(first.data(), second.data() + 48, 64), 0);
    // Protected at one address, unprotected after a copy to another.
    std::vector<uint8_t> moved(first);
    ASSERT_TRUE(CryptUnprotectMemory(moved.data(), 64, GetParam().flags));
    EXPECT_EQ(moved, Pattern(64));
}

TEST_P(ProtectMemoryScope, RefusesSizesThatAreNotWholeBlocks) {
    // Covers zero, less than one block, and lengths one off a whole number of blocks: 63 is 4 * 16
    // - 1 and 129 is 8 * 16 + 1.
    for (DWORD size : {0u, 1u, 15u, 17u, 63u, 129u}) {
        // The extra byte keeps the vector non-empty, so the zero-length case still passes a real
        // pointer.
        std::vector<uint8_t> buffer = Pattern(size + 1);
        const std::vector<uint8_t> before = buffer;
        // Clears any earlier error, so the code checked below must come from this call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CryptProtectMemory(buffer.data(), size, GetParam().flags)) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << size;
        EXPECT_FALSE(CryptUnprotectMemory(buffer.data(), size, GetParam().flags)) << size;
        // Neither refused call may have changed a byte.
        EXPECT_EQ(buffer, before) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Scopes, ProtectMemoryScope,
                         testing::Values(ScopeCase{"SameProcess", CRYPTPROTECTMEMORY_SAME_PROCESS},
                                         ScopeCase{"CrossProcess", CRYPTPROTECTMEMORY_CROSS_PROCESS}),
                         [](const testing::TestParamInfo<ScopeCase>& param) { return param.param.name; });

TEST(ProtectMemory, RefusesUnknownFlagsAndNullBuffers) {
    std::vector<uint8_t> buffer = Pattern(32);
    // Windows defines this flag, but here it is refused like an unknown one.
    EXPECT_FALSE(CryptProtectMemory(buffer.data(), 32, CRYPTPROTECTMEMORY_SAME_LOGON));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CryptProtectMemory(nullptr, 32, CRYPTPROTECTMEMORY_SAME_PROCESS));
    EXPECT_EQ(buffer, Pattern(32));
}

TEST(ProtectMemory, ScopesUseDifferentKeys) {
    std::vector<uint8_t> same = Pattern(32);
    std::vector<uint8_t> cross = Pattern(32);
    ASSERT_TRUE(CryptProtectMemory(same.data(), 32, CRYPTPROTECTMEMORY_SAME_PROCESS));
    ASSERT_TRUE(CryptProtectMemory(cross.data(), 32, CRYPTPROTECTMEMORY_CROSS_PROCESS));
    EXPECT_NE(same, cross);
}

// The child protects the pattern in both scopes and unprotects what the parent protected.
TEST(ProtectMemoryChild, ReportsItsProtection) {
    const std::string parentCross = cryptotest::ChildValue(kChildMarker);
    if (parentCross.empty()) GTEST_SKIP() << "runs only as the child of ProtectMemory tests";
    std::vector<uint8_t> fromParent = FromHex(parentCross);
    ASSERT_TRUE(CryptUnprotectMemory(fromParent.data(), static_cast<DWORD>(fromParent.size()),
                                     CRYPTPROTECTMEMORY_CROSS_PROCESS));
    // The expected plaintext is rebuilt from the length, so the parent never has to send it.
    EXPECT_EQ(fromParent, Pattern(fromParent.size()));
    std::vector<uint8_t> same = Pattern(32);
    ASSERT_TRUE(CryptProtectMemory(same.data(), 32, CRYPTPROTECTMEMORY_SAME_PROCESS));
    std::printf("same=%s\n", Hex(same).c_str());
}

TEST(ProtectMemory, CrossProcessKeyIsSharedAndSameProcessKeyIsNot) {
    std::vector<uint8_t> cross = Pattern(48);
    ASSERT_TRUE(CryptProtectMemory(cross.data(), 48, CRYPTPROTECTMEMORY_CROSS_PROCESS));
    const cryptotest::ChildResult child =
        cryptotest::RunChildTest("ProtectMemoryChild.ReportsItsProtection", {{kChildMarker, Hex(cross)}});
    ASSERT_TRUE(child.Passed()) << child.output;
    // The same 32 bytes the child protected: with a shared key, both processes would produce the
    // same hex.
    std::vector<uint8_t> same = Pattern(32);
    ASSERT_TRUE(CryptProtectMemory(same.data(), 32, CRYPTPROTECTMEMORY_SAME_PROCESS));
    EXPECT_EQ(child.output.find("same=" + Hex(same)), std::string::npos) << "the two processes share a key";
    // Without this check, a child that printed nothing would satisfy the line above.
    EXPECT_NE(child.output.find("same="), std::string::npos);
}

TEST(ProtectMemory, CrossProcessKeyLivesUnderTheRootReadableByAll) {
    std::vector<uint8_t> buffer = Pattern(16);
    // Protecting comes first, so the key has been needed at least once before its file is
    // examined.
    ASSERT_TRUE(CryptProtectMemory(buffer.data(), 16, CRYPTPROTECTMEMORY_CROSS_PROCESS));
    struct stat info {};
    ASSERT_EQ(stat(standin::CrossProcessMemoryKeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 32);
    // The mask drops the file-type bits. Mode 0644 lets other accounts read the key but only the
    // owner write it.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
