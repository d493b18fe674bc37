// File protection: the layout after unmasking, the round trip in both scopes, and files left as they were
// when a step fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/tessolink/config/crypto_setup.h"
#include "common/tessolink/config/key_material_setting.h"
#include "common/tessolink/config/protected_file.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"
#include "tests/protected/protected_test_support.h"
#include "tests/support/test_environment.h"

namespace {

using namespace tessolink::config;

constexpr char16_t kFile[] = u"C:\\ProgramData\\Talmora\\protected.bin";

class ProtectedFile : public testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        // The mask table is restored before BuildKeyBuffers runs on the same material. A failed
        // ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(RestoreMaskTable(material_, kFileMaskTableEntry, problem)) << problem;
        // A fixed seed, so each test in the fixture builds its key buffers from the same starting
        // values.
        KeySeed seed{1, 2, 3, 4, 5, 6, 7, 8};
        BuildKeyBuffers(material_, seed);
        ASSERT_TRUE(material_.buffersProtected);
        path_ = standin::HostPath(std::u16string_view(kFile));
        ASSERT_FALSE(path_.empty());
        // Cuts the host path at its last slash and creates that directory, since opening an
        // ofstream does not create missing directories.
        ASSERT_TRUE(standin::MakeDirectories(path_.substr(0, path_.rfind('/'))));
    }
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the next call reads it. Binary mode and truncation leave exactly `content`.
    void Write(const std::string& content) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << content; }
    std::string Read() const { return testenv::ReadFile(path_); }
    // Removes the mask without the code under test: reads the table from the setting and XORs it
    // over the file, repeating every 128 bytes, so byte 130 uses table[2]. The file on disk is not
    // changed.
    std::string Unmasked() {
        std::string bytes = Read();
        std::vector<uint8_t> table;
        std::string problem;
        EXPECT_TRUE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, table, problem));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ table[i % 128]);
        return bytes;
    }

    KeyMaterial material_;
    std::string path_;
};

TEST_F(ProtectedFile, RoundTripsInBothScopesWithTheLayout) {
    for (bool machine : {true, false}) {
        // The length 13 counts eight letters and space, the newline, the zero byte and "two";
        // without it the text would end at the zero.
        Write(std::string("line one\n\0two", 13));
        ASSERT_EQ(ProtectFileScopeWith(material_, kFile, machine), 0);
        const std::string stored = Unmasked();
        ASSERT_GT(stored.size(), 65u);
        EXPECT_EQ(stored[0], machine ? 0 : 1) << "scope byte";
        EXPECT_EQ(Read().find("line one"), std::string::npos);
        // Looking at the stored bytes alone is not enough, as the mask by itself would hide the
        // text. Searching the unmasked bytes shows that the content underneath is protected as
        // well.
        EXPECT_EQ(stored.find("line one"), std::string::npos);
        ASSERT_EQ(UnprotectFileWith(material_, kFile), 0);
        EXPECT_EQ(Read(), std::string("line one\n\0two", 13));
    }
}

TEST_F(ProtectedFile, FailuresLeaveTheFileAsItWas) {
    Write("short");
    EXPECT_EQ(UnprotectFileWith(material_, kFile), -1) << "below 65 bytes";
    EXPECT_EQ(Read(), "short");
    // 100 bytes pass the length limit, so this failure comes from a later step than the one above.
    Write(std::string(100, 'x'));
    EXPECT_EQ(UnprotectFileWith(material_, kFile), -1) << "not a protected file";
    EXPECT_EQ(Read(), std::string(100, 'x'));
    Write("secret");
    ASSERT_EQ(ProtectFileScopeWith(material_, kFile, false), 0);
    const std::string protectedBytes = Read();
    {
        protectedtest::AsUser other(protectedtest::kOtherUser);
        ASSERT_TRUE(other.ok());
        EXPECT_EQ(UnprotectFileWith(material_, kFile), -1) << "another user's file";
    }
    // The content must equal the earlier bytes exactly: a failure after the unmasking step must
    // not leave a half-undone file.
    EXPECT_EQ(Read(), protectedBytes) << "still protected and masked";
    Write("");
    EXPECT_EQ(ProtectFileScopeWith(material_, kFile, true), -1) << "an empty file";
    const std::string shortEntropy(10, 'e');
    // The file has content and the scope is plain, so the ten-byte entropy is what makes the call
    // fail. The cast is needed because DATA_BLOB holds a mutable pointer.
    const DATA_BLOB entropy{10, reinterpret_cast<BYTE*>(const_cast<char*>(shortEntropy.data()))};
    Write("abc");
    EXPECT_EQ(ProtectFileWith(material_, kFile, 0, &entropy), -1);
    EXPECT_EQ(Read(), "abc");
    EXPECT_EQ(ProtectFileScopeWith(material_, u"C:\\ProgramData\\missing.bin", true), -1);
}

// Masking is an XOR with a fixed table, so it is its own inverse: x ^ k ^ k gives x. The same call
// therefore masks and unmasks.
TEST_F(ProtectedFile, MaskingTwiceGivesTheFileBack) {
    Write("mask me");
    ASSERT_EQ(MaskFileWith(material_, kFile), 0);
    EXPECT_NE(Read(), "mask me");
    EXPECT_EQ(Unmasked(), "mask me");
    ASSERT_EQ(MaskFileWith(material_, kFile), 0);
    EXPECT_EQ(Read(), "mask me");
}

}  // namespace

namespace {

// The public functions work over the data-key material that the start-up built.
TEST(ProtectedFileEntry, UsesTheDataKeyMaterial) {
    constexpr char16_t kEntryFile[] = u"C:\\ProgramData\\Talmora\\entry.bin";
    const std::string path = standin::HostPath(std::u16string_view(kEntryFile));
    ASSERT_TRUE(standin::MakeDirectories(path.substr(0, path.rfind('/'))));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "entry content";
    // These functions take no material argument and use the process-wide one, which exists only if
    // start-up had a mask table to load; without it the test is skipped, not failed.
    if (!tessolink::config::DataKeyMaterial().maskTableReady) GTEST_SKIP() << "no data-key material in this process";
    ASSERT_EQ(ProtectFileUser(kEntryFile), 0);
    EXPECT_EQ(testenv::ReadFile(path).find("entry"), std::string::npos);
    ASSERT_EQ(UnprotectFileDpapi(kEntryFile), 0);
    EXPECT_EQ(testenv::ReadFile(path), "entry content");
    ASSERT_EQ(ProtectFileMachine(kEntryFile), 0);
    ASSERT_EQ(UnprotectFileDpapi(kEntryFile), 0);
    // The file is plain again at this point, so two masking passes must end with the first
    // content.
    ASSERT_EQ(MaskFileInPlace(kEntryFile), 0);
    ASSERT_EQ(MaskFileInPlace(kEntryFile), 0);
    EXPECT_EQ(testenv::ReadFile(path), "entry content");
}

}  // namespace
