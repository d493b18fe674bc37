/*
 * Tests the three forms of security data against each other: text (SDDL and SID strings), the
 * in-memory Sid, Ace and Descriptor values, and the binary layouts. Text is parsed into values,
 * values are encoded to bytes and decoded again, and the results are compared for equality. Bad
 * text must give a particular error code, and binary data cut short by a byte must be refused. The
 * last test covers the Win32 conversion call, which returns the binary form in memory the caller
 * has to free.
 */
#include <gtest/gtest.h>

#include "platform/win32/errors.h"
#include "platform/win32/security.h"

namespace {

using standin::security::Ace;
using standin::security::Descriptor;
using standin::security::Sid;
using standin::security::WellKnown;

// Denies stand before allows because ACEs apply in order, and OICI passes all four on to contained
// objects and containers.
constexpr const char* kSecuredKey = "D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;BA)(A;OICI;GA;;;SY)";

TEST(Sids, TextAndBinaryFormsRoundTrip) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    // Canonical text has a capital S and a decimal authority. An authority of 2^32 or more is
    // written as 12 hex digits for its 6 bytes, so 0x10000000000 comes back as 0x010000000000.
    const Case cases[] = {
        {"S-1-5-18", "S-1-5-18"},
        {"s-1-5-21-1000-1000-1000-1001", "S-1-5-21-1000-1000-1000-1001"},
        {"S-1-0x10000000000-7", "S-1-0x010000000000-7"},
        {"S-1-1-0", "S-1-1-0"},
    };
    for (const Case& c : cases) {
        std::optional<Sid> sid = Sid::Parse(c.text);
        ASSERT_TRUE(sid) << c.text;
        EXPECT_EQ(sid->ToString(), c.canonical);
        std::vector<uint8_t> bytes = sid->ToBytes();
        EXPECT_EQ(bytes.size(), sid->ByteSize());
        EXPECT_EQ(Sid::FromBytes(bytes.data(), bytes.size()), sid);
        EXPECT_FALSE(Sid::FromBytes(bytes.data(), bytes.size() - 1)) << "truncated";
    }
}

TEST(Sids, MalformedTextIsRefused) {
    // The last two sit just past a limit: 4294967296 is 2^32 and does not fit a 32-bit part, and
    // the final SID has 16 sub-authorities where 15 is the maximum.
    for (const char* text : {"", "S-1", "S-2-5-18", "S-1-5-", "S-1--5", "X-1-5-18", "S-1-5-4294967296",
                             "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
        EXPECT_FALSE(Sid::Parse(text)) << text;
    }
}

TEST(Sddl, TheSecuredKeyDescriptorParsesIntoFourInheritableAces) {
    Descriptor descriptor;
    ASSERT_EQ(standin::security::ParseSddl(kSecuredKey, descriptor), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(descriptor.control & SE_DACL_PRESENT);
    ASSERT_TRUE(descriptor.dacl.present);
    const Ace expected[] = {
        {ACCESS_DENIED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, WellKnown("BG")},
        {ACCESS_DENIED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, WellKnown("AN")},
        {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, WellKnown("BA")},
        {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, WellKnown("SY")},
    };
    // Must be fatal, since the loop below indexes four ACEs.
    ASSERT_EQ(descriptor.dacl.aces.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(descriptor.dacl.aces[i], expected[i]) << i;
}

TEST(Sddl, OwnerGroupFlagsAndRightsParse) {
    Descriptor descriptor;
    // One string covers owner, group, DACL flags, a hexadecimal mask and a SACL. In D:PAI the
    // letters split into P for protected and AI for auto-inherited.
    ASSERT_EQ(standin::security::ParseSddl("O:BAG:SYD:PAI(A;CINP;KR;;;S-1-5-21-1-2-3-1001)(A;;0x20019;;;WD)S:(AU;FA;KA;;;WD)",
                                           descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(descriptor.owner, WellKnown("BA"));
    EXPECT_EQ(descriptor.group, WellKnown("SY"));
    EXPECT_TRUE(descriptor.control & SE_DACL_PROTECTED);
    EXPECT_TRUE(descriptor.control & SE_DACL_AUTO_INHERITED);
    ASSERT_EQ(descriptor.dacl.aces.size(), 2u);
    EXPECT_EQ(descriptor.dacl.aces[0].flags, CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE);
    // KR and the literal 0x20019 are two spellings of KEY_READ, so both ACEs must end up with the
    // same mask.
    EXPECT_EQ(descriptor.dacl.aces[0].mask, 0x20019u);
    EXPECT_EQ(descriptor.dacl.aces[0].sid.ToString(), "S-1-5-21-1-2-3-1001");
    EXPECT_EQ(descriptor.dacl.aces[1].mask, 0x20019u);
    ASSERT_EQ(descriptor.sacl.aces.size(), 1u);
    EXPECT_EQ(descriptor.sacl.aces[0].type, SYSTEM_AUDIT_ACE_TYPE);
}

TEST(Sddl, TextItCannotMapIsRefused) {
    struct Case {
        const char* text;
        DWORD error;
    };
    // A name or SID that cannot be resolved gives ERROR_INVALID_SID, and other mistakes give
    // ERROR_INVALID_PARAMETER. The latter include a missing field (five instead of six), an object
    // ACE, an audit ACE in a DACL and a second D: part.
    const Case cases[] = {
        {"D:(A;;GA;;;XX)", ERROR_INVALID_SID},
        {"D:(A;;GA;;;S-1-5-x)", ERROR_INVALID_SID},
        {"D:(Q;;GA;;;BA)", ERROR_INVALID_PARAMETER},
        {"D:(A;ZZ;GA;;;BA)", ERROR_INVALID_PARAMETER},
        {"D:(A;;QQ;;;BA)", ERROR_INVALID_PARAMETER},
        {"D:(A;;GA;;;BA", ERROR_INVALID_PARAMETER},
        {"D:(A;;GA;;BA)", ERROR_INVALID_PARAMETER},
        {"D:(OA;;GA;bf967aba-0de6-11d0-a285-00aa003049e2;;BA)", ERROR_INVALID_PARAMETER},
        {"D:(AU;;GA;;;BA)", ERROR_INVALID_PARAMETER},
        {"D:XY(A;;GA;;;BA)", ERROR_INVALID_PARAMETER},
        {"D:(A;;GA;;;BA)D:(A;;GA;;;SY)", ERROR_INVALID_PARAMETER},
        {"garbage", ERROR_INVALID_PARAMETER},
        {"O:XX", ERROR_INVALID_SID},
    };
    for (const Case& c : cases) {
        Descriptor descriptor;
        EXPECT_EQ(standin::security::ParseSddl(c.text, descriptor), c.error) << c.text;
    }
}

TEST(Sddl, DescriptorsRoundTripThroughTheSelfRelativeForm) {
    // NO_ACCESS_CONTROL and a bare D: must stay distinct through the bytes, because a null DACL
    // grants everything and an empty one grants nothing. The empty text stands for a descriptor
    // without owner, group or ACLs.
    for (const char* text : {kSecuredKey, "O:SYD:NO_ACCESS_CONTROL", "D:", "D:P(A;CI;KA;;;SY)S:(AU;SA;KW;;;WD)", ""}) {
        Descriptor descriptor;
        ASSERT_EQ(standin::security::ParseSddl(text, descriptor), static_cast<DWORD>(ERROR_SUCCESS)) << text;
        std::vector<uint8_t> bytes = standin::security::Encode(descriptor);
        std::optional<Descriptor> back = standin::security::Decode(bytes.data(), bytes.size());
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, descriptor) << text;
        // A self-relative descriptor has a 20-byte header. Only a longer one has a SID or ACL
        // behind it that loses its end when the last byte is dropped.
        if (bytes.size() > 20) {
            EXPECT_FALSE(standin::security::Decode(bytes.data(), bytes.size() - 1)) << text;
        }
    }
}

TEST(Sddl, ConversionAllocatesForLocalFree) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GA;;;BA)(A;OICI;GA;;;SY)", SDDL_REVISION_1, &descriptor, &size));
    ASSERT_NE(descriptor, nullptr);
    // The result is one self-contained block, so the pointer and the reported size are enough to
    // decode it.
    std::optional<Descriptor> decoded = standin::security::Decode(descriptor, size);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->dacl.aces.size(), 4u);
    // LocalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(LocalFree(descriptor), nullptr);

    SetLastError(0);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;BA)", 2, &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
    SetLastError(0);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;QQ)", 1, &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
    // The variable still held the address freed above, so null shows that a failed conversion
    // clears its output.
    EXPECT_EQ(descriptor, nullptr);
}

}  // namespace
