// The generator state: 128 bytes stored under HKLM in machine-scope protected form, readable by every
// account of the machine, writable only where HKLM is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "service/KCCryptdAPI/KCCryptdAPI.h"
#include "tests/crypto/as_administrator.h"

namespace {

using cryptotest::AsAdministrator;

// Checks the stored generator state from two sides: through WriteDrbgState and ReadDrbgState, and
// through the registry directly, where StoredBytes looks at the raw value and Store plants a bad
// one. Writing needs an AsAdministrator object in scope; reads are done outside it, as a plain
// user.
constexpr char16_t kStateKey[] = u"software\\Talmora\\KesvaClient\\KA_KCCRYPTD";

// A fixed pattern that starts C0, C3, C6, C9, so it can be recognised in the stored bytes and
// compared after a read.
std::vector<uint8_t> State() {
    std::vector<uint8_t> state(128);
    for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(0xC0 ^ (i * 3));
    return state;
}

// Asks for the size first, then for the data. A missing key or value gives an empty result.
std::vector<uint8_t> StoredBytes(DWORD* type) {
    HKEY key = nullptr;
    std::vector<uint8_t> bytes;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return bytes;
    DWORD size = 0;
    RegQueryValueExW(key, u"DrbgState", nullptr, type, nullptr, &size);
    bytes.resize(size);
    RegQueryValueExW(key, u"DrbgState", nullptr, type, bytes.data(), &size);
    RegCloseKey(key);
    return bytes;
}

// The ASSERT leaves only this helper, not the calling test.
void Store(DWORD type, const std::vector<uint8_t>& bytes) {
    AsAdministrator admin;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStateKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"DrbgState", 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

TEST(DrbgState, RoundTripsInProtectedFormAndReadsForAnyAccount) {
    {
        // The block ends the administrator role before the read below, which must work without it.
        AsAdministrator admin;
        ASSERT_EQ(WriteDrbgState(State().data()), 0);
    }
    DWORD type = 0;
    const std::vector<uint8_t> stored = StoredBytes(&type);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_GT(stored.size(), 128u);
    const std::vector<uint8_t> plain = State();
    // Finding just the first 16 bytes of the pattern would be enough to show unprotected storage.
    EXPECT_EQ(std::search(stored.begin(), stored.end(), plain.begin(), plain.begin() + 16), stored.end())
        << "the state is stored in the clear";
    std::vector<uint8_t> read(128, 0);
    EXPECT_EQ(ReadDrbgState(read.data()), 0) << "a plain user reads the machine's state";
    EXPECT_EQ(read, plain);
}

TEST(DrbgState, PlainUserCannotWrite) {
    EXPECT_EQ(WriteDrbgState(State().data()), -1);
    std::vector<uint8_t> read(128, 0);
    EXPECT_EQ(ReadDrbgState(read.data()), -1) << "nothing was stored";
}

TEST(DrbgState, ReadFailures) {
    // The 0x5A filling lets the last check see whether any failed read wrote to the buffer.
    std::vector<uint8_t> read(128, 0x5A);
    EXPECT_EQ(ReadDrbgState(nullptr), -1);
    EXPECT_EQ(WriteDrbgState(nullptr), -1);
    EXPECT_EQ(ReadDrbgState(read.data()), -1) << "missing";
    Store(REG_SZ, {'a', 0, 0, 0});
    EXPECT_EQ(ReadDrbgState(read.data()), -2) << "not binary";
    Store(REG_BINARY, State());
    EXPECT_EQ(ReadDrbgState(read.data()), -1) << "plain bytes are not a protected state";
    {
        AsAdministrator admin;
        ASSERT_EQ(WriteDrbgState(State().data()), 0);
    }
    DWORD type = 0;
    std::vector<uint8_t> changed = StoredBytes(&type);
    // A single flipped bit in the middle must make the whole value unreadable.
    changed[changed.size() / 2] ^= 1;
    Store(REG_BINARY, changed);
    EXPECT_EQ(ReadDrbgState(read.data()), -1) << "an altered blob";
    EXPECT_EQ(read, std::vector<uint8_t>(128, 0x5A)) << "the output is untouched on failure";
}

}  // namespace
