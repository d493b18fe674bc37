/*
 * Drives CheckAccess and Effective with ACLs written as SDDL text, using registry key rights as
 * the sample rights. The text becomes a Descriptor, its DACL goes to CheckAccess together with one
 * principal, and the result is either the granted mask or empty for a refusal. The inheritance
 * tests first pass ACLs through Effective and then judge the outcome by who gets in, not by
 * looking at ACE flags.
 */
#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "platform/win32/security.h"

namespace {

using standin::security::Acl;
using standin::security::CheckAccess;
using standin::security::Descriptor;
using standin::security::WellKnown;

// CheckAccess maps generic rights through this table, which is why an ACE of GA can grant
// KEY_SET_VALUE and GR yields exactly KEY_READ.
const GENERIC_MAPPING kKeyMapping{KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};

Acl DaclOf(const char* sddl) {
    Descriptor descriptor;
    // A fatal ASSERT cannot be used in a function that returns a value, so a parse error is
    // recorded here and the caller still gets the DACL.
    EXPECT_EQ(standin::security::ParseSddl(sddl, descriptor), static_cast<DWORD>(ERROR_SUCCESS)) << sddl;
    return descriptor.dacl;
}

TEST(AccessCheck, AcesApplyInOrder) {
    struct Case {
        const char* dacl;
        const char* principal;
        ACCESS_MASK desired;
        std::optional<ACCESS_MASK> granted;
    };
    const Case cases[] = {
        {"D:(A;;KR;;;BU)", "BU", KEY_READ, KEY_READ},
        {"D:(A;;KR;;;BU)", "BU", KEY_SET_VALUE, std::nullopt},
        {"D:(A;;KR;;;BU)", "BG", KEY_READ, std::nullopt},
        {"D:(A;;GA;;;BA)", "BA", KEY_SET_VALUE, KEY_SET_VALUE},
        {"D:(A;;GA;;;BA)", "BA", MAXIMUM_ALLOWED, KEY_ALL_ACCESS},
        {"D:(A;;KR;;;BU)(A;;KW;;;BU)", "BU", MAXIMUM_ALLOWED, KEY_READ | KEY_WRITE},
        // A deny takes away only what no earlier ACE granted.
        {"D:(D;;GA;;;BU)(A;;GA;;;BU)", "BU", KEY_READ, std::nullopt},
        {"D:(A;;KR;;;BU)(D;;GA;;;BU)", "BU", KEY_QUERY_VALUE, KEY_QUERY_VALUE},
        {"D:(A;;KR;;;BU)(D;;GA;;;BU)", "BU", KEY_SET_VALUE, std::nullopt},
        // Inherit-only ACEs do not apply to the object itself.
        {"D:(A;CIIO;GA;;;BU)", "BU", KEY_READ, std::nullopt},
        // An empty DACL grants nothing; a null DACL grants everything.
        {"D:", "SY", KEY_READ, std::nullopt},
        {"D:NO_ACCESS_CONTROL", "AN", KEY_ALL_ACCESS, KEY_ALL_ACCESS},
        {"D:(A;;GR;;;BU)", "BU", MAXIMUM_ALLOWED, KEY_READ},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAccess(DaclOf(c.dacl), {WellKnown(c.principal)}, c.desired, kKeyMapping), c.granted)
            << c.dacl << " for " << c.principal;
    }
}

TEST(AccessCheck, ChildrenInheritContainerAces) {
    // BU's ACE is inherited at every level. BA's has no CI and stays on the parent. WD's carries
    // NP and reaches the child only, and SY's is IO, so it starts to count at the child.
    Acl parent = DaclOf("D:(A;CI;KR;;;BU)(A;;KA;;;BA)(A;CINP;KW;;;WD)(A;CIIO;KA;;;SY)");
    Acl child = standin::security::Effective(std::nullopt, parent);
    EXPECT_TRUE(CheckAccess(child, {WellKnown("BU")}, KEY_READ, kKeyMapping));
    EXPECT_FALSE(CheckAccess(child, {WellKnown("BA")}, KEY_SET_VALUE, kKeyMapping)) << "not inheritable";
    EXPECT_TRUE(CheckAccess(child, {WellKnown("WD")}, KEY_SET_VALUE, kKeyMapping));
    EXPECT_TRUE(CheckAccess(child, {WellKnown("SY")}, KEY_ALL_ACCESS, kKeyMapping)) << "inherit-only applies below";
    Acl grandchild = standin::security::Effective(std::nullopt, child);
    EXPECT_FALSE(CheckAccess(grandchild, {WellKnown("WD")}, KEY_SET_VALUE, kKeyMapping)) << "no-propagate stops";
    EXPECT_TRUE(CheckAccess(grandchild, {WellKnown("BU")}, KEY_READ, kKeyMapping));
}

TEST(AccessCheck, ExplicitAcesComeFirstAndProtectionStopsInheritance) {
    Acl parent = DaclOf("D:(A;CI;KR;;;BG)");
    Descriptor own;
    standin::security::ParseSddl("D:(D;;GA;;;BG)", own);
    // The inherited allow alone would give BG KEY_READ, so a refusal means Effective placed the
    // explicit deny ahead of it.
    EXPECT_FALSE(CheckAccess(standin::security::Effective(own, parent), {WellKnown("BG")}, KEY_READ, kKeyMapping));
    standin::security::ParseSddl("D:P(A;;KA;;;SY)", own);
    Acl isolated = standin::security::Effective(own, parent);
    // The P flag keeps the parent's allow for BG out, and no ACE in own names BG.
    EXPECT_FALSE(CheckAccess(isolated, {WellKnown("BG")}, KEY_READ, kKeyMapping));
    EXPECT_TRUE(CheckAccess(isolated, {WellKnown("SY")}, KEY_READ, kKeyMapping));
}

}  // namespace
