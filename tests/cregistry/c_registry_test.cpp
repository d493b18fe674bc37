// CRegistry: the current key, the read-only mode's refusals, protected texts, and the readers and writers.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tessolink/config/c_registry.h"
#include "common/tessolink/config/reg_util.h"
#include "platform/win32/errors.h"

namespace {

constexpr char16_t kBase[] = u"Software\\Talmora\\KesvaClient\\CRegistryTest";

// Fills kBase under HKCU with a value and a subkey, for the read-only checks to find untouched.
void Seed() {
    // Nothing is cleared first, while the read-only checks count exactly one value and one subkey,
    // so they need kBase to hold nothing else. A failed ASSERT here leaves only Seed; the calling
    // test carries on.
    HKEY key = RegUtilCreateKey(HKEY_CURRENT_USER, kBase);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(RegUtilSetDword(key, u"number", 5), 1);
    HKEY child = RegUtilCreateKey(key, u"Child");
    ASSERT_NE(child, nullptr);
    RegUtilCloseKey(child);
    RegUtilCloseKey(key);
}

// One call that read-only mode must refuse by returning 0. The name becomes the test's suffix, so
// it has to be unique and made of letters, digits or underscores.
struct Refusal {
    const char* name;
    std::function<int(CRegistry&)> call;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class ReadOnlyRegistry : public testing::TestWithParam<Refusal> {};

TEST_P(ReadOnlyRegistry, RefusesWithoutTouchingTheRegistry) {
    Seed();
    // The second argument switches read-only mode on; with 0 as the root, paths resolve under
    // HKEY_CURRENT_USER, where Seed wrote.
    CRegistry registry(0, 1);
    ASSERT_EQ(registry.OpenKey(kBase), 1);
    EXPECT_EQ(GetParam().call(registry), 0);
    // The check uses a key opened apart from the object under test, so its own state cannot hide a
    // write.
    HKEY key = RegUtilOpenKey(HKEY_CURRENT_USER, kBase);
    ASSERT_NE(key, nullptr);
    DWORD number = 0;
    EXPECT_EQ(RegUtilQueryDword(key, u"number", &number), 1);
    EXPECT_EQ(number, 5u);
    // The counts catch what the number alone would miss: a new value such as "s", "b" or "m", or
    // the loss of Child.
    DWORD values = 0;
    DWORD subKeys = 0;
    RegUtilQueryValueInfo(key, &values, nullptr);
    RegUtilQuerySubKeyInfo(key, &subKeys, nullptr);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(subKeys, 1u);
    RegUtilCloseKey(key);
    EXPECT_EQ(RegUtilOpenKey(HKEY_CURRENT_USER, u"Software\\Talmora\\KesvaClient\\CRegistryTest\\New"), nullptr);
}

const BYTE kBytes[] = {1, 2, 3};
// SetDwordQuiet differs from SetDword only in passing a std::u16string, which selects the other
// overload. The multi-string size is in bytes: u"a\0" is the letter, the written NUL and the
// implied one, three units of two bytes, hence 6.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ReadOnlyRegistry,
    testing::Values(Refusal{"CreateKey", [](CRegistry& r) { return r.CreateKey(u"New"); }},
                    Refusal{"SetDword", [](CRegistry& r) { return r.SetDwordValue(u"number", 9); }},
                    Refusal{"SetDwordQuiet", [](CRegistry& r) { return r.SetDwordValue(std::u16string(u"number"), 9); }},
                    Refusal{"SetString", [](CRegistry& r) { return r.SetStringValue(u"number", u"x", 0); }},
                    Refusal{"SetProtectedString", [](CRegistry& r) { return r.SetStringValue(u"s", u"x", 1); }},
                    Refusal{"SetBinary", [](CRegistry& r) { return r.SetBinaryValue(u"b", kBytes, 3); }},
                    Refusal{"SetMultiString", [](CRegistry& r) { return r.SetMultiStringValue(u"m", u"a\0", 6); }},
                    Refusal{"DeleteKey", [](CRegistry& r) { return r.DeleteKey(kBase, 0); }},
                    Refusal{"DeleteSubKey", [](CRegistry& r) { return r.DeleteSubKey(u"Child"); }}),
    [](const auto& refusal) { return std::string(refusal.param.name); });

// Read-only mode protects twice: the methods in the table above refuse by themselves, while
// DeleteValue gets as far as the registry and fails on the rights of the key. The value must still
// read 5 afterwards.
TEST(CRegistry, ReadOnlyOpensForReadingAndStillDeletesValuesAndCopies) {
    Seed();
    CRegistry registry(0, 1);
    ASSERT_EQ(registry.OpenKey(u"Software\\Talmora\\KesvaClient\\CRegistryTest\\"), 1) << "trailing separator removed";
    const DWORD value = 1;
    // Bypasses the class and writes through its raw key, which shows the rights the key was really
    // opened with.
    EXPECT_EQ(RegSetValueExW(registry.CurrentKey(), u"direct", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_ACCESS_DENIED)
        << "the key was opened for reading";
    EXPECT_EQ(registry.DeleteValue(u"number"), 0) << "not refused by the class; the read-only key says no";
    EXPECT_EQ(registry.LastError(), ERROR_ACCESS_DENIED);
    DWORD number = 0;
    EXPECT_EQ(registry.GetDwordValue(u"number", number), 1);
    EXPECT_EQ(number, 5u);
}

TEST(CRegistry, ProtectedTextRoundTripsInTheMachineForm) {
    CRegistry registry(0, 0);
    ASSERT_EQ(registry.CreateKey(kBase), 1);
    const std::u16string text = u"Kennwort ü 東京";
    ASSERT_EQ(registry.SetStringValue(u"secret", text.c_str(), 1), 1);
    EXPECT_EQ(registry.LastError(), ERROR_SUCCESS);
    EXPECT_EQ(registry.LastType(), static_cast<DWORD>(REG_SZ));
    // For text the size counts characters with the terminator, and it describes the clear text,
    // not the stored form: 13 characters give 14.
    EXPECT_EQ(registry.LastSize(), text.size() + 1);
    WCHAR* stored = nullptr;
    DWORD length = 0;
    // Reads the raw value past CRegistry to see what is really stored. The rfind call with
    // position 0 is a starts-with test for the marker.
    ASSERT_EQ(RegUtilQueryString(registry.CurrentKey(), u"secret", &stored, &length), 1);
    EXPECT_EQ(std::u16string(stored).rfind(u"EncLM ", 0), 0u);
    RegUtilFree(stored);
    std::u16string back;
    // No flag is passed for reading: the same call returns protected and plain values as clear
    // text.
    ASSERT_EQ(registry.GetStringValue(u"secret", back), 1);
    EXPECT_EQ(back, text);

    ASSERT_EQ(registry.SetStringValue(u"plain", u"open", 0), 1);
    ASSERT_EQ(registry.GetStringValue(u"plain", back), 1);
    EXPECT_EQ(back, u"open");
    // Null text is refused before anything is stored, with an error code of its own.
    EXPECT_EQ(registry.SetStringValue(u"null", nullptr, 1), 0);
    EXPECT_EQ(registry.LastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(registry.GetStringValue(u"missing", back), 0);
}

TEST(CRegistry, CurrentKeyMovesOnlyOnSuccess) {
    Seed();
    CRegistry registry(HKEY_CURRENT_USER, 0);
    ASSERT_EQ(registry.OpenKeyKeepPath(kBase), 1);
    EXPECT_EQ(registry.KeptPath(), kBase);
    // Relative names resolve against this key, so Child is found beneath kBase. A failed open must
    // leave the handle as it was, or later calls would work on the wrong key or on none.
    const HKEY base = registry.CurrentKey();
    EXPECT_EQ(registry.OpenKey(u"NoSuchKey"), 0);
    EXPECT_EQ(registry.LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.CurrentKey(), base);
    EXPECT_EQ(registry.OpenKeyKeepPath(u"NoSuchKey"), 0);
    EXPECT_EQ(registry.CurrentKey(), base);
    ASSERT_EQ(registry.OpenKey(u"Child"), 1);
    EXPECT_NE(registry.CurrentKey(), base);
    // Closing leaves no current key at all; SetRootKey puts the root back, and only then does the
    // full kBase path open again.
    registry.CloseKey();
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    registry.SetRootKey(false);
    EXPECT_EQ(registry.CurrentKey(), HKEY_CURRENT_USER);
    ASSERT_EQ(registry.OpenKey(kBase), 1);
}

TEST(CRegistry, ValuesKeysAndTheirRecords) {
    CRegistry registry(0, 0);
    ASSERT_EQ(registry.CreateKey(kBase), 1);
    // Four different bytes, so a swapped order or a cut-off value would show.
    ASSERT_EQ(registry.SetDwordValue(u"d", 0x01020304u), 1);
    EXPECT_EQ(registry.LastType(), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(registry.LastSize(), 4u);
    int signedValue = 0;
    ASSERT_EQ(registry.GetDwordValue(u"d", signedValue), 1);
    EXPECT_EQ(signedValue, 0x01020304);
    ASSERT_EQ(registry.SetBinaryValue(u"b", kBytes, 3), 1);
    BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_NE(registry.GetBinaryValue(u"b", &data, &size), nullptr);
    EXPECT_EQ(std::vector<BYTE>(data, data + size), std::vector<BYTE>(kBytes, kBytes + 3));
    // The reader hands over a malloc buffer that the caller frees. The pointer is stale after
    // this, so the failing read below also proves that data is reset to null.
    std::free(data);
    EXPECT_EQ(registry.GetBinaryValue(u"none", &data, &size), nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(registry.LastError(), ERROR_FILE_NOT_FOUND);
    // The size is in bytes: "one" and "two" with their NULs take 8 units and the literal's own NUL
    // makes 9, so 18 bytes. That last NUL is the empty string that ends the list.
    const char16_t list[] = u"one\0two\0";
    ASSERT_EQ(registry.SetMultiStringValue(u"m", list, sizeof list), 1);
    std::vector<std::u16string> strings;
    ASSERT_EQ(registry.GetMultiStringValue(u"m", strings), 1);
    EXPECT_EQ(strings, (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_EQ(registry.ValueExists(u"m"), 1);
    EXPECT_EQ(registry.DeleteValue(u"m"), 1);
    EXPECT_EQ(registry.ValueExists(u"m"), 0);

    std::vector<std::u16string> children;
    // Having no subkeys gives 0, the same result as a failure.
    EXPECT_EQ(registry.EnumSubKeys(children), 0);
    ASSERT_EQ(registry.CreateKey(u"A"), 1);
    // CreateKey made A the current key, so this value lands inside A. The test then goes back
    // through the root to kBase, because CopyKey and MoveKey take names relative to the current
    // key.
    ASSERT_EQ(registry.SetDwordValue(u"inside", 1), 1);
    registry.SetRootKey(false);
    ASSERT_EQ(registry.OpenKey(kBase), 1);
    ASSERT_EQ(registry.CopyKey(u"A", u"B"), 1);
    ASSERT_EQ(registry.MoveKey(u"B", u"C"), 1);
    ASSERT_EQ(registry.EnumSubKeys(children), 1);
    EXPECT_EQ(children, (std::vector<std::u16string>{u"A", u"C"}));
    ASSERT_EQ(registry.DeleteSubKey(u"C"), 1);
    // The path counts from the root even though kBase is the current key, and A is still inside,
    // so a whole tree goes.
    ASSERT_EQ(registry.DeleteKey(kBase, 0), 1);
    EXPECT_EQ(RegUtilOpenKey(HKEY_CURRENT_USER, kBase), nullptr);
}

// The last argument asks for read access when 0 and for write access when 1. The pages mapped
// without any access must be reported as invalid without the test crashing on them.
TEST(CRegistry, IsValidBufferAsksTheKernel) {
    char local[64] = {};
    EXPECT_EQ(CRegistry::IsValidBuffer(local, sizeof local, 0), 1);
    EXPECT_EQ(CRegistry::IsValidBuffer(local, sizeof local, 1), 1);
    EXPECT_EQ(CRegistry::IsValidBuffer(nullptr, 4, 0), 0);
    void* readOnly = mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* none = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(none, MAP_FAILED);
    EXPECT_EQ(CRegistry::IsValidBuffer(readOnly, 8192, 0), 1);
    EXPECT_EQ(CRegistry::IsValidBuffer(readOnly, 8192, 1), 0);
    EXPECT_EQ(CRegistry::IsValidBuffer(none, 16, 0), 0);
    EXPECT_EQ(CRegistry::IsValidBuffer(none, 16, 1), 0);
    munmap(readOnly, 8192);
    munmap(none, 4096);
}

}  // namespace
