// The key-material builder: defaults from the seed with HMAC-SHA3-512, the "datasalt" and "datakey" passes
// of HKLM and HKCU, and every buffer kept under same-process memory protection.
#include <gtest/gtest.h>

#include <vector>

#include "common/tessolink/config/key_material.h"
#include "common/tessolink/config/key_material_setting.h"
#include "platform/crypt/protect_memory.h"
#include "platform/win32/registry.h"
#include "tests/crypto/as_administrator.h"

namespace {

using cryptotest::AsAdministrator;

using namespace tessolink::config;

// Drives BuildKeyBuffers and RestoreMaskTable and compares the unprotected results with values
// worked out here by separate HMAC calls. DefaultsOf gives the expected seed values, SetValue
// plants stored inputs, Hmac repeats the mixing step and Plain undoes the protection on a copy.
// Both salts start from d.a and both keys from d.b; a stored value overlays the front of its
// default, and the result keys an HMAC over d.b. Stored values must be written before
// BuildKeyBuffers runs.
constexpr char16_t kClientKey[] = u"software\\Talmora\\KesvaClient";
// Eight different bytes, so the two halves differ and a swap of key and data in DefaultsOf shows
// up.
const KeySeed kSeed = {1, 2, 3, 4, 5, 6, 7, 8};

// Creates the key if it is absent and uses the 64-bit registry view. A failed ASSERT_EQ leaves
// only this helper, not the calling test.
void SetValue(HKEY root, const char16_t* name, DWORD type, const std::vector<uint8_t>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, kClientKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The first argument is the HMAC key and the second the data; swapping them gives another result.
KeyBuffer Hmac(const KeyBuffer& key, const KeyBuffer& data) {
    KeyBuffer out{};
    EXPECT_TRUE(HmacSha3_512(key.data(), key.size(), data.data(), data.size(), out));
    return out;
}

struct Defaults {
    KeyBuffer a{};
    KeyBuffer b{};
};

// Splits the seed in half: a is keyed with bytes 1 to 4 over bytes 5 to 8, and b has the roles
// reversed.
Defaults DefaultsOf(const KeySeed& seed) {
    Defaults d;
    EXPECT_TRUE(HmacSha3_512(seed.data(), 4, seed.data() + 4, 4, d.a));
    EXPECT_TRUE(HmacSha3_512(seed.data() + 4, 4, seed.data(), 4, d.b));
    return d;
}

// Works on a by-value copy, so the buffer inside KeyMaterial stays protected and can be checked
// again.
KeyBuffer Plain(KeyBuffer buffer) {
    EXPECT_TRUE(CryptUnprotectMemory(buffer.data(), static_cast<DWORD>(buffer.size()), CRYPTPROTECTMEMORY_SAME_PROCESS));
    return buffer;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TEST(KeyMaterial, DefaultsComeFromTheSeedAndAreProtected) {
    KeyMaterial material;
    ASSERT_EQ(BuildKeyBuffers(material, kSeed), KeyDefaults::Made);
    EXPECT_TRUE(material.buffersProtected);
    const Defaults d = DefaultsOf(kSeed);
    EXPECT_NE(material.userSalt, d.a) << "kept in the clear";
    EXPECT_EQ(Plain(material.userSalt), d.a);
    EXPECT_EQ(Plain(material.machineSalt), d.a);
    EXPECT_EQ(Plain(material.machineKey), d.b);
    EXPECT_EQ(Plain(material.userKey), d.b);
    // Guards the checks above: with equal defaults, a mix-up of salts and keys would go unnoticed.
    EXPECT_NE(d.a, d.b);
}

TEST(KeyMaterial, NoSeedGivesZeroDefaults) {
    KeyMaterial material;
    ASSERT_EQ(BuildKeyBuffers(material, std::nullopt), KeyDefaults::NoSeed);
    // Zero defaults are protected too, so each buffer has to be unprotected before it compares
    // equal to zeros.
    for (const KeyBuffer* buffer : {&material.userSalt, &material.machineSalt, &material.machineKey, &material.userKey}) {
        EXPECT_EQ(Plain(*buffer), KeyBuffer{});
    }
}

TEST(KeyMaterial, SixteenByteDataSaltChangesOnlyTheFirstSixteenBytesBeforeTheHmac) {
    const Defaults d = DefaultsOf(kSeed);
    const std::vector<uint8_t> salt = Bytes(16, 0xA0);
    KeyMaterial material;
    {
        // The scope covers the build as well as the write, because a build under the plain
        // identity ignores the machine values.
        AsAdministrator admin;
        SetValue(HKEY_LOCAL_MACHINE, u"datasalt", REG_BINARY, salt);
        ASSERT_EQ(BuildKeyBuffers(material, kSeed), KeyDefaults::Made);
    }
    // Bytes 0 to 15 become A0 to AF, while bytes 16 to 63 keep the default.
    KeyBuffer mixed = d.a;
    std::copy(salt.begin(), salt.end(), mixed.begin());
    EXPECT_EQ(Plain(material.machineSalt), Hmac(mixed, d.b));
    EXPECT_EQ(Plain(material.machineKey), d.b) << "no datakey: the default stays";
    EXPECT_EQ(Plain(material.userSalt), d.a) << "the machine value does not reach the user's buffers";
}

TEST(KeyMaterial, StoredValuesAreCutAtSixtyFourBytesAndOtherTypesIgnored) {
    const Defaults d = DefaultsOf(kSeed);
    const std::vector<uint8_t> longKey = Bytes(100, 0x10);
    SetValue(HKEY_CURRENT_USER, u"datakey", REG_BINARY, longKey);
    // Sixteen bytes is a usable length, as the previous test shows, so only the type can cause
    // this value to be ignored.
    SetValue(HKEY_CURRENT_USER, u"datasalt", REG_SZ, Bytes(16, 0x41));
    KeyMaterial material;
    ASSERT_EQ(BuildKeyBuffers(material, kSeed), KeyDefaults::Made);
    // The first 64 bytes, 0x10 to 0x4F, replace the whole default, which leaves d.b only as the
    // HMAC data.
    KeyBuffer capped{};
    std::copy(longKey.begin(), longKey.begin() + 64, capped.begin());
    EXPECT_EQ(Plain(material.userKey), Hmac(capped, d.b));
    EXPECT_EQ(Plain(material.userSalt), d.a) << "a REG_SZ datasalt is not binary";
}

TEST(KeyMaterial, ProcessWithoutWriteAccessToTheMachineKeyKeepsTheDefaults) {
    const Defaults d = DefaultsOf(kSeed);
    {
        AsAdministrator admin;
        SetValue(HKEY_LOCAL_MACHINE, u"datasalt", REG_BINARY, Bytes(32, 1));
        SetValue(HKEY_LOCAL_MACHINE, u"datakey", REG_BINARY, Bytes(32, 2));
    }
    KeyMaterial material;  // the test's own identity is a plain user
    // Machine values the process may not use are no error: the result is still Made.
    ASSERT_EQ(BuildKeyBuffers(material, kSeed), KeyDefaults::Made);
    EXPECT_EQ(Plain(material.machineSalt), d.a);
    EXPECT_EQ(Plain(material.machineKey), d.b);
}

TEST(KeyMaterial, MaskTableComesFromTheSettingUnderProtection) {
    std::vector<uint8_t> expected;
    std::string problem;
    ASSERT_TRUE(ReadKeyMaterialEntry(kFileMaskTableEntry, kMaskTableSize, expected, problem)) << problem;
    KeyMaterial material;
    ASSERT_TRUE(RestoreMaskTable(material, kFileMaskTableEntry, problem)) << problem;
    EXPECT_TRUE(material.maskTableReady);
    MaskTable table = material.maskTable;
    // The raw copy must differ from the setting's bytes; only after unprotecting may the two
    // match.
    EXPECT_FALSE(std::equal(table.begin(), table.end(), expected.begin()));
    ASSERT_TRUE(CryptUnprotectMemory(table.data(), kMaskTableSize, CRYPTPROTECTMEMORY_SAME_PROCESS));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), expected.begin()));
}

TEST(KeyMaterial, MissingMaskEntryLeavesTheTableNotReady) {
    KeyMaterial material;
    std::string problem;
    EXPECT_FALSE(RestoreMaskTable(material, "no_such_table", problem));
    EXPECT_FALSE(material.maskTableReady);
    // A failed restore leaves the table zeroed, not partly filled.
    EXPECT_EQ(material.maskTable, MaskTable{});
    EXPECT_NE(problem.find("no_such_table"), std::string::npos);
}

}  // namespace
