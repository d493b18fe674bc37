// The key-material setting: made from the shipped default on first use, never rewritten by the library,
// readable by every local account, and a clear failure when an entry is missing or damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/tessolink/config/key_material_setting.h"
#include "tests/support/test_environment.h"

namespace {

using namespace tessolink::config;

// Checks how a key-material entry is read from its setting file: created from the default if
// absent, otherwise taken as it stands. Tests place their own text with WriteSetting before the
// read, and look for the bytes in table or the reason in problem.
std::string SettingFile() { return testenv::PreparedHostPath(KeyMaterialSettingPath()); }

// Built with an explicit size, so the default needs no terminating zero.
std::string DefaultText() {
    return std::string(reinterpret_cast<const char*>(kKeyMaterialDefault), kKeyMaterialDefaultSize);
}

void WriteSetting(const std::string& text) {
    std::ofstream(SettingFile(), std::ios::trunc | std::ios::binary) << text;
}

TEST(KeyMaterialSetting, FirstUseCopiesTheShippedDefault) {
    std::vector<uint8_t> table;
    std::string problem;
    ASSERT_TRUE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, table, problem)) << problem;
    EXPECT_EQ(table.size(), 128u);
    EXPECT_EQ(testenv::ReadFile(SettingFile()), DefaultText());
    struct stat info {};
    ASSERT_EQ(stat(SettingFile().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "readable by every local account, writable by its owner only";
}

TEST(KeyMaterialSetting, DefaultIsFixedAcrossReads) {
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    std::string problem;
    ASSERT_TRUE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, first, problem)) << problem;
    // The first read made the file, so this one takes the path of an existing setting and must
    // give the same bytes.
    ASSERT_TRUE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, second, problem)) << problem;
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::vector<uint8_t>(128, 0));
}

TEST(KeyMaterialSetting, AnInstalledSettingWins) {
    // Two hex digits make a byte, so 256 times 'a' is 128 bytes of 0xAA. The comment line before
    // the entry is skipped.
    WriteSetting("# installed\nfile_mask_table=" + std::string(256, 'a') + "\n");
    std::vector<uint8_t> table;
    std::string problem;
    ASSERT_TRUE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, table, problem)) << problem;
    EXPECT_EQ(table, std::vector<uint8_t>(128, 0xAA));
}

TEST(KeyMaterialSetting, DamagedOrMissingEntriesFailWithAReason) {
    const std::string good(256, '0');
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text departs from a good entry in one way. For a 128-byte entry, "too short" has 254
    // digits (127 bytes), "too long" 258 (129 bytes) and "odd digits" 255; "not hex" keeps the
    // full 256 characters, so only its last two are wrong.
    const Case cases[] = {
        {"missing entry", "other_table=" + good + "\n"},
        {"too short", "file_mask_table=" + good.substr(2) + "\n"},
        {"too long", "file_mask_table=" + good + "00\n"},
        {"odd digits", "file_mask_table=" + good.substr(1) + "\n"},
        {"not hex", "file_mask_table=" + good.substr(2) + "zz\n"},
        {"name is a prefix", "file_mask_table_old=" + good + "\n"},
        {"commented out", "#file_mask_table=" + good + "\n"},
    };
    for (const Case& c : cases) {
        WriteSetting(c.text);
        std::vector<uint8_t> table;
        std::string problem;
        EXPECT_FALSE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, table, problem)) << c.name;
        // A failed read leaves no partial table behind.
        EXPECT_TRUE(table.empty()) << c.name;
        EXPECT_NE(problem.find("file_mask_table"), std::string::npos) << c.name << ": " << problem;
    }
}

TEST(KeyMaterialSetting, UnreadableSettingFails) {
    // A folder where the file should be: it exists, so nothing is created, and it cannot be read.
    unlink(SettingFile().c_str());
    // Unlike mode bits, which root ignores, a folder cannot be read as a file by any account.
    ASSERT_EQ(mkdir(SettingFile().c_str(), 0755), 0);
    std::vector<uint8_t> table;
    std::string problem;
    EXPECT_FALSE(ReadKeyMaterialEntry(kFileMaskTableEntry, 128, table, problem));
    EXPECT_NE(problem.find("cannot read"), std::string::npos) << problem;
    // Takes the folder away again, as it would block the creation of a real setting file.
    rmdir(SettingFile().c_str());
}

}  // namespace
