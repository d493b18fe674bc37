// Protected values across processes and identities, the golden values of the read-only forms, and a
// process whose key-material setting lacks the mask table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "common/tessolink/config/key_material_setting.h"
#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "platform/crypt/dpapi.h"
#include "platform/win32/identity.h"
#include "platform/win32/root.h"
#include "tests/crypto/child_process.h"
#include "tests/protected/protected_test_support.h"
#include "tests/support/test_environment.h"

namespace {

using namespace protectedtest;

// The writer and reader children use this path under HKEY_LOCAL_MACHINE, which both accounts
// share; the other tests use it under HKEY_CURRENT_USER.
constexpr char16_t kSharedKey[] = u"Software\\Talmora\\KesvaClient\\ProtectedTest";
constexpr const char* kRole = "TESSOLINK_PROTECTED_CHILD";
const std::u16string kText = u"Maschinen-Geheimnis ✓ 東京";

// Returns a copy of the value and releases the API's buffer with std::free. Missing and empty
// values both come back as an empty string, so callers that care must look at `result`.
std::u16string Query(HKEY key, const char16_t* name, int* result) {
    WCHAR* text = nullptr;
    *result = RegQueryProtectedString(key, name, &text, nullptr);
    std::u16string out = text != nullptr ? std::u16string(text) : std::u16string();
    std::free(text);
    return out;
}

std::map<std::string, std::string> GoldenEntries() {
    std::map<std::string, std::string> entries;
    std::ifstream in(std::string(TESSOLINK_PROTECTED_GOLDEN_DIR) + "/golden.txt");
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may itself contain that sign. Lines without one are
        // skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

// Joins byte pairs, low byte first: "7167" gives the bytes 71 and 67 and so the unit 0x6771, 東. An
// odd byte at the end is dropped.
std::u16string WideOfHex(const std::string& hex) {
    const std::string bytes = FromHex(hex);
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // The casts to unsigned char matter: a signed char of 0x80 or more would be sign-extended
        // and set bits in the other half of the unit.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

// The children: one writes as an administrator, one reads as another user, one runs without a mask table.
TEST(ProtectedChild, ActsAsTold) {
    const std::string role = cryptotest::ChildValue(kRole);
    // An ordinary run of the whole suite has no role set, so it skips here and touches no registry
    // key.
    if (role.empty()) GTEST_SKIP() << "run by the parent test";
    if (role == "write") {
        Key key(HKEY_LOCAL_MACHINE, kSharedKey);
        ASSERT_NE(key.get(), nullptr);
        ASSERT_EQ(RegSetProtectedStringMachine(key.get(), u"machine", kText.c_str()), 1);
        ASSERT_EQ(RegSetProtectedString(key.get(), u"user", kText.c_str()), 1);
        int result = 0;
        EXPECT_EQ(Query(key.get(), u"user", &result), kText) << "the writer reads its own user value";
    } else if (role == "read") {
        // Opened, not created: Key asks for write access, which a plain user does not get under
        // HKEY_LOCAL_MACHINE.
        HKEY key = RegUtilOpenKey(HKEY_LOCAL_MACHINE, kSharedKey);
        ASSERT_NE(key, nullptr);
        int result = 0;
        EXPECT_EQ(Query(key, u"machine", &result), kText);
        EXPECT_EQ(result, 1) << "an \"EncLM \" value reads in another user's process";
        // The returned text is ignored because a missing value and an empty one look the same; the
        // result code tells them apart.
        Query(key, u"user", &result);
        EXPECT_EQ(result, 0) << "an \"EncCU \" value of one user is missing for another";
        RegUtilCloseKey(key);
    } else if (role == "no-mask-table") {
        Key key(HKEY_CURRENT_USER, kSharedKey);
        // Both writers must report failure when no mask table is there, not store the text in some
        // weaker form.
        EXPECT_EQ(RegSetProtectedString(key.get(), u"p", u"x"), 0);
        EXPECT_EQ(RegSetProtectedStringMachine(key.get(), u"p", u"x"), 0);
        // Stored through the unprotected helper, which needs no key material, to show that reading
        // plain values still works.
        ASSERT_EQ(RegUtilSetString(key.get(), u"plain", u"still read"), 1);
        int result = 0;
        EXPECT_EQ(Query(key.get(), u"plain", &result), u"still read");
        const std::string masked = cryptotest::ChildValue("TESSOLINK_PROTECTED_TEXT");
        ASSERT_FALSE(masked.empty());
        // The masked text consists of a prefix and hex digits, all ASCII, so widening it byte by
        // byte restores it exactly.
        ASSERT_EQ(RegUtilSetString(key.get(), u"masked", std::u16string(masked.begin(), masked.end()).c_str()), 1);
        Query(key.get(), u"masked", &result);
        EXPECT_EQ(result, 0) << "a masked value reads as missing";
    }
}

TEST(ProtectedProcesses, MachineValueCrossesIdentitiesAndUserValueDoesNot) {
    // The writer runs first because the reader only opens the key and expects both values in it.
    // It runs as the administrator since it must write under HKEY_LOCAL_MACHINE.
    const auto writer = cryptotest::RunChildTest(
        "ProtectedChild.ActsAsTold", {{kRole, "write"}, {standin::kIdentityVariable, kAdministrator}});
    ASSERT_TRUE(writer.Passed()) << writer.output;
    const auto reader = cryptotest::RunChildTest("ProtectedChild.ActsAsTold",
                                                 {{kRole, "read"}, {standin::kIdentityVariable, kOtherUser}});
    EXPECT_TRUE(reader.Passed()) << reader.output;
}

TEST(ProtectedProcesses, WithoutTheMaskTableWritersFailAndPlainValuesStillRead) {
    std::u16string sample;
    const BYTE text[] = "x";
    // Made before the setting file is overwritten below, so the child receives a properly masked
    // value that it then cannot read. The size of 2 includes the terminating zero.
    ProtectString(sample, text, sizeof text, 1);
    ASSERT_FALSE(sample.empty());
    std::ofstream(testenv::PreparedHostPath(tessolink::config::KeyMaterialSettingPath()), std::ios::trunc) << "# no tables\n";
    const auto child = cryptotest::RunChildTest(
        "ProtectedChild.ActsAsTold", {{kRole, "no-mask-table"}, {"TESSOLINK_PROTECTED_TEXT", Narrow(sample)}});
    EXPECT_TRUE(child.Passed()) << child.output;
    // One error line, in the trace and in its copy for errors.
    int files = 0;
    // Searches every file under the root, so the check does not depend on log file names. A second
    // hit in the same file means the error was reported more than once.
    for (const std::string& file : testenv::ListFiles(standin::Root())) {
        const std::string contents = testenv::ReadFile(file);
        const size_t first = contents.find("protected values cannot be written or read");
        if (first == std::string::npos) continue;
        ++files;
        EXPECT_EQ(contents.find("protected values cannot be written or read", first + 1), std::string::npos) << file;
    }
    EXPECT_GE(files, 1);
}

// The read-only forms, made once by golden/make_golden.py from its fixed key material and user key.
TEST(ProtectedGolden, LegacyFormsReadFromTheIndependentTool) {
    const std::string material = testenv::ReadFile(std::string(TESSOLINK_PROTECTED_GOLDEN_DIR) + "/key_material.txt");
    ASSERT_FALSE(material.empty());
    std::ofstream(testenv::PreparedHostPath(tessolink::config::KeyMaterialSettingPath()), std::ios::trunc | std::ios::binary) << material;
    // The key file of the golden tool is kept as hex text and stored here as 32 raw bytes. Both
    // files must be in place before the first value is decoded below.
    std::string userKey = FromHex(testenv::ReadFile(std::string(TESSOLINK_PROTECTED_GOLDEN_DIR) + "/user.key"));
    ASSERT_EQ(userKey.size(), 32u);
    std::ofstream(standin::DpapiUserKeyPath(standin::identity::ProcessSid()), std::ios::trunc | std::ios::binary)
        << userKey;

    std::map<std::string, std::string> golden = GoldenEntries();
    Key key(HKEY_CURRENT_USER, kSharedKey);
    for (const std::string form : {"enc", "enc2"}) {
        ASSERT_EQ(golden.count(form), 1u) << form;
        // Each form is decoded twice, directly from the text and then through the registry, so a
        // difference between the two paths shows up.
        const std::u16string stored(golden[form].begin(), golden[form].end());
        std::u16string out;
        ASSERT_TRUE(UnprotectString(stored, out)) << form;
        EXPECT_EQ(out, WideOfHex(golden[form + ".plain"])) << form;
        ASSERT_EQ(RegUtilSetString(key.get(), u"golden", stored.c_str()), 1);
        int result = 0;
        EXPECT_EQ(Query(key.get(), u"golden", &result), WideOfHex(golden[form + ".plain"])) << form;
        std::u16string lower = stored;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        EXPECT_TRUE(UnprotectString(lower, out)) << form << ": lower-case digits are read too";
        std::u16string changed = stored;
        // Swaps the last digit for one that is sure to differ: '0' becomes '1' and anything else
        // becomes '0'. The text keeps its length and stays valid hex, so only the content check
        // can refuse it.
        changed[changed.size() - 1] = changed.back() == u'0' ? u'1' : u'0';
        EXPECT_FALSE(UnprotectString(changed, out)) << form;
    }
    // The "Enc " form decodes through its key data and "Enc2 " through the user's key: with another user, or
    // with the "Enc " text passed to the current-user writer, the same values behave as the forms say.
    ASSERT_EQ(RegSetProtectedString(key.get(), u"passed", std::u16string(golden["enc"].begin(), golden["enc"].end()).c_str()), 1);
    WCHAR* raw = nullptr;
    DWORD length = 0;
    // Reads the raw registry text without decoding it. An "Enc " text that decodes is stored
    // unchanged by the current-user writer and not wrapped a second time.
    ASSERT_EQ(RegUtilQueryString(key.get(), u"passed", &raw, &length), 1);
    EXPECT_EQ(std::u16string(raw), std::u16string(golden["enc"].begin(), golden["enc"].end())) << "stored as it is";
    RegUtilFree(raw);
    // Declared after `key`, so the identity is given back before the key is closed.
    AsUser other(kOtherUser);
    std::u16string out;
    EXPECT_FALSE(UnprotectString(std::u16string(golden["enc2"].begin(), golden["enc2"].end()), out));
}

}  // namespace
