// The Registry check: the Target reader against the expressions it stands for, and the check over both
// registry views.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/registry_target.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/token.h"
#include "platform/win32/registry.h"
#include "tests/hostcheck/policy_fixture.h"
#include "tests/hostcheck/registry_target_oracle.h"

namespace {

using namespace tessolink::hostcheck;

// Holds the Registry target reader to a reference and then tries whole policies on keys the
// fixture writes. ByParser and ByExpression turn the same text into a Reading each, and the two
// must be equal in every field. For the policies, SetUp fills keys through SetValue, which takes
// on the system account just long enough to create a key. The case tables then compare pass flag
// and bits, first through the complete check and then through the functions that look at both
// registry views or at a chosen one.
struct Reading {
    int found = 0;
    HKEY hive = nullptr;
    std::string keyPath, valueName, value;
    int op = 0;
    // Compares every field, so both readers must leave the same values in fields that do not
    // apply, such as an empty value for a presence test.
    bool operator==(const Reading&) const = default;
};

// Two spellings share a code: "=" with "==", and "!=" with "<>". A difference in spelling
// therefore does not show when readings are compared.
int OpCode(const std::string& text) {
    if (text == "=" || text == "==") return kRegistryOpEqual;
    if (text == "!=" || text == "<>") return kRegistryOpNotEqual;
    if (text == "<") return kRegistryOpLess;
    if (text == ">") return kRegistryOpGreater;
    if (text == "<=") return kRegistryOpLessEqual;
    return text == ">=" ? kRegistryOpGreaterEqual : kRegistryOpInvalid;
}

// Works on its own copy of the name, as the expressions ignore case. The last line takes whatever
// is left as HKEY_USERS, which holds only for names the expression has already matched.
HKEY HiveOf(std::string name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (name == "HKCR" || name == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (name == "HKCU" || name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return HKEY_USERS;
}

Reading ByExpression(const std::string& target) {
    const hostchecktest::TargetGroups groups = hostchecktest::ReadTargetByExpression(target);
    // A text that does not match gives the default Reading, the same as ByParser gives on failure,
    // so the two compare equal.
    if (!groups.found) return Reading{};
    return {1, HiveOf(groups.hive), groups.keyPath, groups.valueName, groups.value,
            groups.compared ? OpCode(groups.op) : kRegistryOpPresence};
}

// The buffers keep at most 255, 127 and 255 characters beside the terminator, the same cuts the
// reference makes with substr.
Reading ByParser(const std::string& target) {
    Reading r;
    char keyPath[256] = {};
    char valueName[128] = {};
    char value[256] = {};
    r.found = ParseRegistryTarget(target.c_str(), &r.hive, keyPath, valueName, &r.op, value);
    if (r.found == 1) {
        r.keyPath = keyPath;
        r.valueName = valueName;
        r.value = value;
    } else {
        // Drops anything a failed call may have left in hive or op, which would otherwise spoil
        // the comparison.
        r = Reading{};
    }
    return r;
}

TEST(RegistryTarget, ReadsAsTheExpressionsDo) {
    // The greedy groups decide the odd cases. In "a:b=c:d" the last colon leaves "d" without an
    // operator, so the key is "a", the name "b" and the value "c:d". In "a:=b:c" no word character
    // stands before "=", so it is a presence test with key "a:=b" and name "c". In "y <= 3" the
    // blank before the operator has the same effect: the value name is the whole "y <= 3".
    const std::string targets[] = {
        "HKLM\\SOFTWARE\\Vendor\\Agent:Version>=5.2",
        "hklm\\SOFTWARE\\Vendor:Name",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor:",
        "HKCR\\.txt:default",
        "HKEY_CLASSES_ROOT\\x:y==1",
        "HKCU\\Software\\A:B!=c",
        "HKEY_CURRENT_USER\\Software\\A:B<>c",
        "HKU\\S-1-5-18\\x:Level<3",
        "HKEY_USERS\\x:Level>3",
        "HKLM\\x:Level<=3",
        "HKLM\\x:>=3",                // no word character before the operator: presence of a value ">=3"
        "HKLM\\x:a=b=c",              // the last operator after a word character wins
        "HKLM\\x:a=b>=c",
        "HKLM\\x:a==",                // an empty comparison value
        "HKLM\\a:b:c:d=e",            // the key path runs to the last colon that still matches
        "HKLM\\a:b=c:d",
        "HKLM\\a:=b:c",
        "prefix HKLM\\x:y=1",          // unanchored
        "HKLM\\x:y=1\nHKCU\\z:w=2",    // "." stops at a line end
        "HKLM\\x\r:y=1",
        "HKLM\\x:y\n=1",
        "HKLM\\:y=1",                 // an empty key path cannot match
        "HKLM\\x",                    // no colon
        "HKLM:y=1",
        "HKXX\\x:y=1",
        "HKU\\HKLM\\x:y",
        "HKLMHKCU\\x:y",
        "HKLM\\x:y_=1",
        "HKLM\\x:y.=1",               // "." is no word character
        "HKLM\\x:\xc3\xa9=1",          // nor is a multi-byte one
        "HKLM\\x:y <= 3",
        "HKLM\\" + std::string(300, 'k') + ":" + std::string(200, 'v') + "=" + std::string(300, 'c'),
        "",
    };
    for (const std::string& target : targets) {
        EXPECT_EQ(ByParser(target), ByExpression(target)) << target;
    }
    HKEY hive = nullptr;
    // The null outputs show that a refused target is turned away before anything is written
    // through them.
    EXPECT_EQ(ParseRegistryTarget(nullptr, &hive, nullptr, nullptr, nullptr, nullptr), 0);
    // The seven characters in front put this text over the limit although its form is valid. It is
    // not given to the reference, whose engine recurses per character.
    const std::string tooLong = "HKLM\\x:" + std::string(kRegistryTargetMaxLength, 'v');
    EXPECT_EQ(ParseRegistryTarget(tooLong.c_str(), &hive, nullptr, nullptr, nullptr, nullptr), 0);
}

// Written as the system, which may write the machine hive; read back as the plain test user.
void SetValue(HKEY hive, const char* path, const char* name, DWORD type, const void* data, DWORD size) {
    HANDLE system = standin::identity::control::CreateUserToken(standin::identity::kSystemSid);
    ASSERT_TRUE(ImpersonateLoggedOnUser(system));
    HKEY key = nullptr;
    // The 64-bit view is asked for explicitly, so paths are taken literally and a key under
    // WOW6432Node lands where the 32-bit view looks. The result is kept for later, as an assertion
    // here would return while still impersonating.
    const LSTATUS created = RegCreateKeyExA(hive, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    RevertToSelf();
    CloseHandle(system);
    ASSERT_EQ(created, ERROR_SUCCESS) << path;
    // Works after RevertToSelf, because write access was granted when the key was opened and
    // belongs to the handle.
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS) << name;
    RegCloseKey(key);
}
// The size counts the terminator, so "5.2.1" is stored as 6 bytes and an empty text as 1.
void SetText(HKEY hive, const char* path, const char* name, const char* text) {
    SetValue(hive, path, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}
void SetDword(HKEY hive, const char* path, const char* name, DWORD number) {
    SetValue(hive, path, name, REG_DWORD, &number, sizeof number);
}

// The target goes in unescaped, operators included, so the cases rely on the policy reader taking
// a bare < inside an attribute value. A quote would end the attribute.
std::string RegistryPolicy(const std::string& target, const std::string& extra) {
    return "<Policy Type=\"Registry\" Target=\"" + target + "\" " + extra + "/>";
}

class RegistryCheck : public ::testing::Test {
protected:
    void SetUp() override {
        const char* agent = "Software\\Talmora\\Agent";
        SetText(HKEY_CURRENT_USER, agent, "Version", "5.2.1");
        SetText(HKEY_CURRENT_USER, agent, "Name", "Agent");
        SetText(HKEY_CURRENT_USER, agent, "Nine", "9");
        SetText(HKEY_CURRENT_USER, agent, "Hex", "0x1F");
        // An empty name addresses the key's default value, which the targets reach with nothing
        // after the colon or with DEFAULT.
        SetText(HKEY_CURRENT_USER, agent, "", "default text");
        SetText(HKEY_CURRENT_USER, agent, "Empty", "");
        // Zero bytes, not even a terminator, unlike the value Empty above.
        SetValue(HKEY_CURRENT_USER, agent, "NoData", REG_SZ, "", 0);
        SetDword(HKEY_CURRENT_USER, agent, "Level", 16);
        // As a signed number this is -1, which the comparison cases depend on.
        SetDword(HKEY_CURRENT_USER, agent, "All", 0xFFFFFFFF);
        SetValue(HKEY_CURRENT_USER, agent, "Blob", REG_BINARY, "\x01\x02", 2);
        // A native key, seen only in the 64-bit view, and a 32-bit one, seen only in the 32-bit view.
        SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Talmora\\Native", "Version", "7.0");
        // Written by its full path in the 64-bit view; the 32-bit view shows it as
        // SOFTWARE\Talmora\Legacy.
        SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Talmora\\Legacy", "Version", "3.0");
    }
};

// Denied does not simply turn the result around: an unreadable target or an unsupported value type
// fails either way, while a missing key or value lets Denied pass with bits 0.
TEST_F(RegistryCheck, RequiredAndDeniedForEachTest) {
    struct Case {
        std::string target;
        std::string extra;
        bool passed;
        HostCheckErrorBits bits;
    };
    // Ends in the colon, so a case can append a value name and operator, or use it alone for the
    // default value.
    const std::string agent = "HKCU\\Software\\Talmora\\Agent:";
    // Numbers compare as signed 32-bit values: All holds 0xFFFFFFFF, so it equals both -1 and
    // 0xFFFFFFFF and is not above 0. Nine against "+ 9" is 9 against 9, so <> fails, and "-\t9"
    // reads as -9. If the wanted side is no number, texts compare without regard to case: "Agent"
    // is below "b". A Version condition needs a string value, so Level fails even though 16 is
    // above 1.
    const Case cases[] = {
        {"", "", true, 0},
        {"HKXX\\a:b", "", false, kBitNoTarget},
        {"HKXX\\a:b", "CheckType=\"Denied\"", false, kBitNoTarget},
        {"HKCU\\Software\\Absent:", "", false, kBitKeyUnreadable},
        {"HKCU\\Software\\Absent:", "CheckType=\"Denied\"", true, 0},
        {agent, "", true, 0},
        {agent, "CheckType=\"Denied\"", false, kBitAbsentOrDenied},
        {agent + "Absent", "", false, kBitKeyUnreadable},
        {agent + "Absent", "CheckType=\"Denied\"", true, 0},
        {agent + "Name", "", true, 0},
        {agent + "Name", "CheckType=\"Denied\"", false, kBitAbsentOrDenied},
        {agent + "Name=", "", true, 0},  // nothing after the operator: presence
        {agent + "NoData=x", "", false, kBitNoDigest},
        {agent + "NoData=x", "CheckType=\"Denied\"", true, 0},
        {agent + "Version", "Version=\"5.2\"", true, 0},
        {agent + "Version", "Version=\"5.3\"", false, kBitVersionLower},
        {agent + "Version", "Version=\"5.2\" CheckType=\"Denied\"", false, kBitAbsentOrDenied},
        {agent + "Version", "Version=\"5.3\" CheckType=\"Denied\"", true, 0},
        {agent + "Level", "Version=\"1\"", false, kBitVersionLower},  // not a string
        {agent, "Version=\"1.0\"", false, kBitVersionLower},          // the default value's text
        {agent + "DEFAULT==default text", "", true, 0},
        {agent + "Name=AGENT", "", true, 0},
        {agent + "Name<b", "", true, 0},
        {agent + "Name>b", "", false, kBitComparisonFails},
        {agent + "Name>b", "CheckType=\"Denied\"", true, 0},
        {agent + "Name<b", "CheckType=\"Denied\"", false, kBitAbsentOrDenied},
        {agent + "Nine>=10", "", false, kBitComparisonFails},  // as numbers, 9 < 10
        {agent + "Nine>=abc", "", false, kBitComparisonFails},  // as texts, "9" < "abc"
        {agent + "Nine<>+ 9", "", false, kBitComparisonFails},  // blanks after the sign are skipped
        {agent + "Nine>-\t9", "", true, 0},
        {agent + "Hex==0x1f", "", true, 0},
        {agent + "Name==0", "", true, 0},  // a text compared with a number converts as atoi does
        {agent + "Level>=0x10", "", true, 0},
        {agent + "Level>0x10", "", false, kBitComparisonFails},
        {agent + "Level==16", "", true, 0},
        {agent + "All==-1", "", true, 0},
        {agent + "All==0xFFFFFFFF", "", true, 0},
        {agent + "All>0", "", false, kBitComparisonFails},
        {agent + "Blob==1", "", false, kBitWrongValueType},
        {agent + "Blob==1", "CheckType=\"Denied\"", false, kBitWrongValueType},
    };
    for (const Case& c : cases) {
        const auto outcome = hostchecktest::Check(RegistryPolicy(c.target, c.extra));
        EXPECT_EQ(outcome.passed, c.passed) << c.target << " " << c.extra;
        EXPECT_EQ(outcome.bits, c.bits) << c.target << " " << c.extra;
    }
}

TEST_F(RegistryCheck, BothViews) {
    struct Case {
        const char* target;
        const char* checkType;
        bool passed;
        HostCheckErrorBits bits;
    };
    const Case cases[] = {
        // Required: either view.
        {"HKLM\\SOFTWARE\\Talmora\\Native:Version", "Required", true, 0},
        {"HKLM\\SOFTWARE\\Talmora\\Legacy:Version", "Required", true, 0},
        {"HKLM\\SOFTWARE\\Talmora\\Absent:", "Required", false, kBitKeyUnreadable},
        // Denied: both views must pass, so a native key fails it although the 32-bit view lacks it.
        {"HKLM\\SOFTWARE\\Talmora\\Native:Version", "Denied", false, kBitAbsentOrDenied},
        {"HKLM\\SOFTWARE\\Talmora\\Legacy:Version", "Denied", false, kBitAbsentOrDenied},
        {"HKLM\\SOFTWARE\\Talmora\\Absent:", "Denied", true, 0},
    };
    for (const Case& c : cases) {
        // CheckType is written out for Required as well, so both kinds take the same path through
        // the reader.
        const auto policy = hostchecktest::ReadPolicy(RegistryPolicy(c.target, std::string("CheckType=\"") + c.checkType + "\""));
        // A start value no check would give, so a result of 0 proves that the function wrote the
        // bits itself.
        HostCheckErrorBits bits = 0xDEAD;
        EXPECT_EQ(DoCheckRegistryBothViews(policy.get(), &bits), c.passed) << c.target << " " << c.checkType;
        EXPECT_EQ(bits, c.bits) << c.target << " " << c.checkType;
        CHostCheckResult result;
        // The policy's own entry point has to agree with the direct call.
        EXPECT_EQ(policy->DoCheck(&result, &bits), c.passed) << c.target << " " << c.checkType;
    }
    // Has no value name, so the check asks about the key alone.
    const auto native = hostchecktest::ReadPolicy(RegistryPolicy("HKLM\\SOFTWARE\\Talmora\\Native:", ""));
    HostCheckErrorBits bits = 0;
    // TRUE picks the 32-bit view, where this key does not exist; FALSE below finds it in the
    // 64-bit view.
    EXPECT_FALSE(DoCheckRegistry(native.get(), TRUE, &bits));
    EXPECT_EQ(bits, kBitKeyUnreadable);
    EXPECT_TRUE(DoCheckRegistry(native.get(), FALSE, &bits));
    // The previous call left kBitKeyUnreadable here, so a passing check must also clear the bits.
    EXPECT_EQ(bits, 0u);
}

}  // namespace
