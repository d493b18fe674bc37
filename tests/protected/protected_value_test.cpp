// Protected registry values: every writable form round-trips, the stored text hides the plaintext, each
// damaged or foreign value reads as missing, and the text functions report as they say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/tessolink/config/protected_value.h"
#include "common/tessolink/config/reg_util.h"
#include "common/tessolink/runtime/string_convert.h"
#include "platform/crypt/protect_memory.h"
#include "platform/win32/errors.h"
#include "tests/protected/protected_test_support.h"

namespace {

using namespace protectedtest;
using tessolink::config::kMachineScope;

constexpr char16_t kTestKey[] = u"Software\\Talmora\\KesvaClient\\ProtectedTest";
// Mixes characters of two, three and four UTF-8 bytes. 𝄞 lies outside the basic plane and takes
// two UTF-16 units, so a conversion that works unit by unit would damage it.
const std::u16string kNonAscii = u"Pässwörd 東京 𝄞 – ok";

// Reads through the decoding path and frees the buffer with std::free. `length` and `result` are
// optional; without `result`, a missing value looks like an empty one.
std::u16string Query(HKEY key, const char16_t* name, DWORD* length = nullptr, int* result = nullptr) {
    WCHAR* text = nullptr;
    const int ok = RegQueryProtectedString(key, name, &text, length);
    if (result != nullptr) *result = ok;
    std::u16string out = text != nullptr ? std::u16string(text) : std::u16string();
    std::free(text);
    return out;
}

// Returns the text as it stands in the registry, still protected, so tests can look at its prefix
// and digits. This buffer belongs to the RegUtil functions and goes back through RegUtilFree.
std::u16string Stored(HKEY key, const char16_t* name) {
    WCHAR* text = nullptr;
    DWORD length = 0;
    if (!RegUtilQueryString(key, name, &text, &length)) return {};
    std::u16string out(text);
    RegUtilFree(text);
    return out;
}

std::u16string Protect(const std::u16string& text, int scope) {
    std::string utf8 = WStringToUtf8String(text);
    std::u16string out;
    // The size includes the terminating zero, so "text" is protected as five bytes; the reader
    // ends the text at that zero.
    return ProtectString(out, reinterpret_cast<const BYTE*>(utf8.c_str()), static_cast<DWORD>(utf8.size() + 1), scope);
}

// One writer with the prefix its stored text must carry. Both writers share a signature, so the
// parameterised tests can call either through the pointer.
struct WriterCase {
    const char* name;
    int (*write)(HKEY, const WCHAR*, const WCHAR*);
    const char16_t* prefix;
};
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class ProtectedWriter : public testing::TestWithParam<WriterCase> {};

TEST_P(ProtectedWriter, RoundTripsNonAsciiTextAndHidesIt) {
    Key key(HKEY_CURRENT_USER, kTestKey);
    ASSERT_NE(key.get(), nullptr);
    // Covers mixed characters, an empty text and a long one: 3000 times ß is 6000 bytes in UTF-8.
    for (const std::u16string& text : {kNonAscii, std::u16string(), std::u16string(3000, u'ß')}) {
        ASSERT_EQ(GetParam().write(key.get(), u"secret", text.c_str()), 1);
        DWORD length = 0;
        EXPECT_EQ(Query(key.get(), u"secret", &length), text);
        // The length counts the terminator, so the empty text reports 1.
        EXPECT_EQ(length, text.size() + 1);
        const std::u16string stored = Stored(key.get(), u"secret");
        // rfind with position 0 can match at the start alone, which makes it a prefix test that
        // does not scan the rest.
        ASSERT_EQ(stored.rfind(GetParam().prefix, 0), 0u) << Narrow(stored);
        const std::string digits = Narrow(stored.substr(std::u16string(GetParam().prefix).size()));
        // The first 128 digits are the 64 bytes of entropy, so more than 128 means that a blob
        // follows, even for the empty text.
        EXPECT_GT(digits.size(), 128u);
        // An empty text is skipped because an empty pattern is found in any string, and the checks
        // below would fail for no reason.
        if (text.size() > 2) {
            const std::string decoded = FromHex(digits);
            EXPECT_EQ(decoded.find(WStringToUtf8String(text).substr(0, 6)), std::string::npos) << "UTF-8 visible";
            // Searches the stored text itself, unlike the checks beside it, which search the bytes
            // decoded from its digits.
            EXPECT_EQ(HexOfWide(stored).find(HexOfWide(text.substr(0, 3))), std::string::npos);
            // Three UTF-16 units are six bytes; this looks for the text as it was handed to the
            // writer, before the conversion to UTF-8.
            EXPECT_EQ(decoded.find(std::string(reinterpret_cast<const char*>(text.data()), 6)), std::string::npos)
                << "UTF-16 visible";
        }
    }
}

TEST_P(ProtectedWriter, TwoProtectionsOfOneTextDiffer) {
    Key key(HKEY_CURRENT_USER, kTestKey);
    ASSERT_EQ(GetParam().write(key.get(), u"a", kNonAscii.c_str()), 1);
    ASSERT_EQ(GetParam().write(key.get(), u"b", kNonAscii.c_str()), 1);
    const std::u16string a = Stored(key.get(), u"a");
    const std::u16string b = Stored(key.get(), u"b");
    EXPECT_NE(a, b);
    // The stored text is a prefix of 6 characters, then 128 entropy digits at 6 to 133, then the
    // blob from 134. Comparing the parts separately shows that both change, where the whole text
    // would differ if just one did.
    EXPECT_NE(a.substr(6, 128), b.substr(6, 128)) << "the entropy moves on with every value";
    EXPECT_NE(a.substr(134), b.substr(134));
}

INSTANTIATE_TEST_SUITE_P(Forms, ProtectedWriter,
                         testing::Values(WriterCase{"User", RegSetProtectedString, u"EncCU "},
                                         WriterCase{"Machine", RegSetProtectedStringMachine, u"EncLM "}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ProtectedValue, NarrowFormsRoundTripUtf8) {
    Key key(HKEY_CURRENT_USER, kTestKey);
    const std::string text = WStringToUtf8String(kNonAscii);
    ASSERT_EQ(RegSetProtectedStringA(key.get(), "n1", text.c_str()), 1);
    ASSERT_EQ(RegSetProtectedStringMachineA(key.get(), "n2", text.c_str()), 1);
    for (const char* name : {"n1", "n2"}) {
        char* out = nullptr;
        DWORD length = 0;
        ASSERT_EQ(RegQueryProtectedStringA(key.get(), name, &out, &length), 1);
        EXPECT_EQ(std::string(out), text);
        // The caller gets UTF-8 but the length counts UTF-16 units plus the terminator, so it must
        // not be used as the byte size of `out`.
        EXPECT_EQ(length, kNonAscii.size() + 1) << "the length is that of the wide text";
        std::free(out);
    }
    EXPECT_EQ(Stored(key.get(), u"n1").rfind(u"EncCU ", 0), 0u);
    EXPECT_EQ(Stored(key.get(), u"n2").rfind(u"EncLM ", 0), 0u);
}

TEST(ProtectedValue, PlainValuesPassThroughAndOtherTypesAreMissing) {
    Key key(HKEY_CURRENT_USER, kTestKey);
    ASSERT_EQ(RegUtilSetString(key.get(), u"plain", u"just text"), 1);
    DWORD length = 0;
    EXPECT_EQ(Query(key.get(), u"plain", &length), u"just text");
    // Nine characters and the terminator.
    EXPECT_EQ(length, 10u);
    // "%x%" and its terminator as UTF-16, low byte first: four units in eight bytes.
    const BYTE expand[] = {'%', 0, 'x', 0, '%', 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(key.get(), u"expand", 0, REG_EXPAND_SZ, expand, sizeof expand), 0);
    EXPECT_EQ(Query(key.get(), u"expand"), u"%x%") << "REG_EXPAND_SZ is read, not expanded";
    // Five bytes hold two whole units and half of a third, with no terminator. The check covers
    // the two whole ones and leaves open what becomes of the odd byte.
    const BYTE unterminated[] = {'a', 0, 'b', 0, 'c'};
    ASSERT_EQ(RegSetValueExW(key.get(), u"odd", 0, REG_SZ, unterminated, sizeof unterminated), 0);
    EXPECT_EQ(Query(key.get(), u"odd").substr(0, 2), u"ab") << "odd size, no terminator";
    ASSERT_EQ(RegUtilSetDword(key.get(), u"number", 7), 1);
    int result = -1;
    // Starts as a non-null dummy, and `length` still holds 10 from above, so the checks show that
    // a failed query resets both outputs.
    WCHAR* text = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(RegQueryProtectedString(key.get(), u"number", &text, &length), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
    Query(key.get(), u"missing", nullptr, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(RegSetValueExW(key.get(), u"empty", 0, REG_SZ, nullptr, 0), 0);
    Query(key.get(), u"empty", nullptr, &result);
    EXPECT_EQ(result, 0) << "a value of no bytes does not qualify";
    // The value exists and is readable, so the null output pointer is the sole reason for the
    // failure.
    EXPECT_EQ(RegQueryProtectedString(key.get(), u"plain", nullptr, &length), 0);
}

// Texts that must not decode: each reads as missing through the registry and fails UnprotectString.
TEST(ProtectedValue, DamagedOrMalformedValuesReadAsMissing) {
    // One good text is the base for the damaged cases, so each differs from a working value in a
    // known way.
    const std::u16string good = Protect(u"text", 1);
    ASSERT_FALSE(good.empty());
    std::u16string changedBlob = good;
    // The third digit from the end lies in the blob; picking '0' or '1' by the present digit makes
    // sure it really changes.
    changedBlob[changedBlob.size() - 3] = changedBlob[changedBlob.size() - 3] == u'0' ? u'1' : u'0';
    std::u16string changedEntropy = good;
    // Index 10 is the fifth entropy digit, after the six characters of the prefix. The blob stays
    // intact, so this shows that the entropy is bound to it.
    changedEntropy[10] = changedEntropy[10] == u'0' ? u'1' : u'0';
    std::u16string nonAscii = good;
    // U+0663 is a decimal digit in Unicode but not a hex digit. Cut down to a byte it would be
    // 0x63, the letter 'c', so the decoder has to test the full unit before narrowing it.
    nonAscii[40] = u'٣';
    const std::u16string entropyOnly = good.substr(0, 6 + 128);
    const std::u16string cases[] = {
        changedBlob,
        changedEntropy,
        nonAscii,
        entropyOnly,                      // exactly 128 digits: an empty blob
        good.substr(0, 6 + 127),          // 127 digits
        good.substr(0, good.size() - 1),  // odd blob digits
        good.substr(0, 6 + 128) + u"zz" + good.substr(6 + 130),
        u"EncLM " + good.substr(6),       // a user blob under the machine prefix still needs its own user
        u"EncCU ",
        u"Enc2 ",
        u"Enc2 ABC",
        u"Enc2 " + good.substr(6 + 128),  // not a blob under the "Enc2 " entropy
        u"Enc ",
        u"Enc 0",
        u"Enc GG",
        u"Enc " + std::u16string(64, u'A'),
    };
    Key key(HKEY_CURRENT_USER, kTestKey);
    int index = 0;
    for (const std::u16string& text : cases) {
        // Filled beforehand so that a decoder which clears or partly writes its output before
        // failing is noticed.
        std::u16string out = u"unchanged";
        const bool decoded = UnprotectString(text, out);
        // The one entry that must decode: good digits under the other prefix. The same user made
        // the blob, and its scope is read from the blob, not from "EncLM ".
        if (text.rfind(u"EncLM ", 0) == 0 && text.substr(6) == good.substr(6)) {
            EXPECT_TRUE(decoded) << "the scope is the blob's own";
            continue;
        }
        EXPECT_FALSE(decoded) << "case " << index << ": " << Narrow(text);
        EXPECT_EQ(out, u"unchanged") << "out is untouched on failure";
        // Stored with the plain helper, because the protecting writer would wrap the damaged text
        // in a new valid layer.
        ASSERT_EQ(RegUtilSetString(key.get(), u"bad", text.c_str()), 1);
        int result = -1;
        Query(key.get(), u"bad", nullptr, &result);
        EXPECT_EQ(result, 0) << "case " << index;
        ++index;
    }
}

TEST(ProtectedValue, UserScopeIsTheWritersAloneAndMachineScopeIsEveryones) {
    // Both values are made before the impersonation starts, so they belong to the process user and
    // the reads below are truly foreign.
    const std::u16string user = Protect(kNonAscii, 1);
    const std::u16string machine = Protect(kNonAscii, kMachineScope);
    AsUser other(kOtherUser);
    ASSERT_TRUE(other.ok());
    std::u16string out;
    EXPECT_FALSE(UnprotectString(user, out));
    ASSERT_TRUE(UnprotectString(machine, out));
    EXPECT_EQ(out, kNonAscii);
}

TEST(ProtectedValue, EncTextPassesThroughOnlyWhenItDecodes) {
    Key key(HKEY_CURRENT_USER, kTestKey);
    // A text that merely starts "Enc " is protected, so it is never kept in the clear.
    ASSERT_EQ(RegSetProtectedString(key.get(), u"p", u"Enc my password"), 1);
    EXPECT_EQ(Stored(key.get(), u"p").rfind(u"EncCU ", 0), 0u);
    EXPECT_EQ(Query(key.get(), u"p"), u"Enc my password");
    // An "EncCU " text is protected again; the reader returns the inner text.
    const std::u16string inner = Protect(u"inner", 1);
    // The stored text differs from `inner` because it was wrapped again, and the reader removes
    // one layer, so `inner` comes back still protected.
    ASSERT_EQ(RegSetProtectedString(key.get(), u"q", inner.c_str()), 1);
    EXPECT_NE(Stored(key.get(), u"q"), inner);
    EXPECT_EQ(Query(key.get(), u"q"), inner);
    EXPECT_EQ(RegSetProtectedString(key.get(), u"r", nullptr), 0);
    EXPECT_EQ(RegSetProtectedStringMachine(key.get(), u"r", nullptr), 0);
}

TEST(ProtectedValue, TextFunctionsCopyAndReport) {
    WCHAR* wide = nullptr;
    ASSERT_EQ(ProtectTextUser(kNonAscii.c_str(), &wide), 1);
    EXPECT_EQ(std::u16string(wide).rfind(u"EncCU ", 0), 0u);
    WCHAR* plain = nullptr;
    ASSERT_EQ(UnprotectText(wide, &plain), 1);
    EXPECT_EQ(std::u16string(plain), kNonAscii);
    std::free(plain);
    std::free(wide);
    ASSERT_EQ(ProtectTextMachine(kNonAscii.c_str(), &wide), 1);
    EXPECT_EQ(std::u16string(wide).rfind(u"EncLM ", 0), 0u);

    // One unit more than the text, for the terminator. The '#' filling means a missing terminator
    // would show in the comparison below.
    std::vector<WCHAR> buffer(kNonAscii.size() + 1, u'#');
    // The capacity passed is one unit short: the text would fit but its terminator would not, so
    // the call must report ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(UnprotectTextToBuffer(wide, buffer.data(), static_cast<DWORD>(kNonAscii.size())), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_EQ(UnprotectTextToBuffer(wide, buffer.data(), static_cast<DWORD>(buffer.size())), 1);
    // Success also resets the last error, so the code from the short-buffer call above does not
    // linger.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(std::u16string(buffer.data()), kNonAscii);
    // One byte of digits is far less than the 64 bytes of entropy, so this is a decoding failure,
    // reported with a different code than a short buffer.
    EXPECT_EQ(UnprotectTextToBuffer(u"EncCU 00", buffer.data(), static_cast<DWORD>(buffer.size())), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DECRYPTION_FAILED));
    std::free(wide);

    const std::string utf8 = WStringToUtf8String(kNonAscii);
    // Runs the user and machine variants through the same steps; UnprotectTextA needs no hint
    // which of them made the text.
    for (auto protect : {ProtectTextUserA, ProtectTextMachineA}) {
        char* narrow = nullptr;
        ASSERT_EQ(protect(utf8.c_str(), &narrow), 1);
        char* back = nullptr;
        ASSERT_EQ(UnprotectTextA(narrow, &back), 1);
        EXPECT_EQ(std::string(back), utf8);
        std::free(back);
        std::free(narrow);
    }
    // The calls below each lack a needed pointer, except the last, whose text is too short to
    // decode; all report 0.
    EXPECT_EQ(ProtectTextUser(nullptr, &wide), 0);
    EXPECT_EQ(ProtectTextMachine(u"x", nullptr), 0);
    EXPECT_EQ(UnprotectText(nullptr, &wide), 0);
    EXPECT_EQ(UnprotectTextA("x", nullptr), 0);
    EXPECT_EQ(UnprotectText(u"EncCU 12", &wide), 0);
}

TEST(ProtectedValue, StringFunctionsKeepEmbeddedZeroBytesOut) {
    const BYTE bytes[] = {'a', 'b', 0, 'c', 'd'};
    std::u16string protectedText;
    // All five bytes are protected, including the zero and what follows it; the cut happens when
    // the text is read back.
    ProtectString(protectedText, bytes, sizeof bytes, 1);
    std::u16string out;
    ASSERT_TRUE(UnprotectString(protectedText, out));
    EXPECT_EQ(out, u"ab") << "the text ends at its zero byte";
    std::string narrow;
    // Passes two bytes and so no terminator, which means the reader has to stop at the end of the
    // decrypted data.
    ProtectStringA(narrow, bytes, 2, kMachineScope);
    ASSERT_EQ(narrow.rfind("EncLM ", 0), 0u);
    std::string back;
    ASSERT_TRUE(UnprotectStringA(narrow, back));
    EXPECT_EQ(back, "ab") << "without a zero byte the text runs to the end";
    // Text without a known prefix counts as plain and is returned unchanged, bytes beyond ASCII
    // included.
    ASSERT_TRUE(UnprotectStringA("plain ü", back));
    EXPECT_EQ(back, "plain ü");
}

TEST(ProtectedValue, DerivationMovesTheSaltOnAndKeepsItProtected) {
    // 64 bytes because CryptProtectMemory works on whole blocks of 16 and refuses other sizes.
    alignas(16) BYTE key[64] = {1, 2, 3};
    alignas(16) BYTE salt[64] = {4, 5, 6};
    // Key and salt are protected before the first derivation, as DeriveHkdfKeyIv takes them in
    // that state and leaves them in it.
    ASSERT_TRUE(CryptProtectMemory(key, sizeof key, CRYPTPROTECTMEMORY_SAME_PROCESS));
    ASSERT_TRUE(CryptProtectMemory(salt, sizeof salt, CRYPTPROTECTMEMORY_SAME_PROCESS));
    BYTE first[64] = {};
    BYTE second[64] = {};
    ASSERT_TRUE(DeriveHkdfKeyIv(key, 64, salt, 64, first, 64));
    // The same arguments give a different output because the first call replaced the salt in
    // place. A caller that needs a result again must therefore keep it.
    ASSERT_TRUE(DeriveHkdfKeyIv(key, 64, salt, 64, second, 64));
    EXPECT_NE(std::string(first, first + 64), std::string(second, second + 64));
    ASSERT_TRUE(CryptUnprotectMemory(key, sizeof key, CRYPTPROTECTMEMORY_SAME_PROCESS));
    EXPECT_EQ(key[0], 1) << "the key stays as it was, protected";
    ASSERT_TRUE(CryptUnprotectMemory(salt, sizeof salt, CRYPTPROTECTMEMORY_SAME_PROCESS));
    // The salt started as 4, 5, 6; other bytes after unprotecting show that the new salt was
    // written back protected.
    EXPECT_NE(std::string(salt, salt + 3), std::string("\x04\x05\x06", 3));
    EXPECT_FALSE(DeriveHkdfKeyIv(nullptr, 64, salt, 64, first, 64));

    alignas(16) BYTE table[32];
    // Bytes 1 to 32, so each position in the table can be told from the value it leaves in a
    // zeroed buffer.
    for (int i = 0; i < 32; ++i) table[i] = static_cast<BYTE>(i + 1);
    ASSERT_TRUE(CryptProtectMemory(table, sizeof table, CRYPTPROTECTMEMORY_SAME_PROCESS));
    BYTE buffer[40] = {};
    ASSERT_TRUE(XorWithProtectedKey(buffer, sizeof buffer, table, sizeof table));
    EXPECT_EQ(buffer[0], 1);
    // Position 33 uses table[33 % 32], which is table[1] and holds 2.
    EXPECT_EQ(buffer[33], 2) << "the table repeats";
    // A second pass cancels the first, which also shows that the table was left protected and
    // unchanged by the first call.
    ASSERT_TRUE(XorWithProtectedKey(buffer, sizeof buffer, table, sizeof table));
    EXPECT_EQ(std::string(buffer, buffer + 40), std::string(40, '\0'));
    EXPECT_FALSE(XorWithProtectedKey(buffer, sizeof buffer, table, 15)) << "not a protectable size";
}

TEST(ProtectedValue, ClientKeyHelpers) {
    EXPECT_EQ(OpenClientKeyReadWrite(HKEY_LOCAL_MACHINE), nullptr) << "a plain user may not write HKLM";
    // Written in lower case on purpose of the lookup: registry key names ignore case, so the
    // helper opened below must reach this same key.
    HKEY created = RegUtilCreateKey(HKEY_CURRENT_USER, u"software\\Talmora\\KesvaClient");
    ASSERT_NE(created, nullptr);
    const BYTE bytes[] = {9, 8, 7};
    ASSERT_EQ(RegUtilSetBinary(created, u"datasalt", bytes, sizeof bytes), 1);
    RegUtilCloseKey(created);
    HKEY key = OpenClientKeyReadWrite(HKEY_CURRENT_USER);
    ASSERT_NE(key, nullptr);
    BYTE* data = nullptr;
    DWORD size = 0;
    // Hands back a buffer of its own with the byte count; the test releases it with RegUtilFree.
    ASSERT_EQ(QueryBinaryCopy(key, u"datasalt", &data, &size), 1);
    EXPECT_EQ(std::string(data, data + size), std::string("\x09\x08\x07"));
    RegUtilFree(data);
    RegUtilCloseKey(key);
}

}  // namespace
