// Security identifiers and security descriptors in memory, and their text form (SDDL).
//
// Reproduced: SIDs as "S-1-<authority>-<sub>..." and the well-known two-letter aliases; SDDL strings with
// an owner, a group, a DACL (flags P, AI, AR and NO_ACCESS_CONTROL) and a SACL, whose ACEs are allow (A),
// deny (D) and audit (AU) entries with the inheritance flags OI, CI, NP, IO and ID and rights given as
// hexadecimal or as the generic, standard and registry-key letters.
// Left out: object ACEs and conditional ACEs, and the domain-relative aliases (DA, DU, ...), which have no
// domain here; such text is refused with ERROR_INVALID_PARAMETER as Windows refuses text it cannot map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

// ACE types and flags, as stored in a binary ACE header.
#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1
#define SYSTEM_AUDIT_ACE_TYPE 0x2
#define OBJECT_INHERIT_ACE 0x1
#define CONTAINER_INHERIT_ACE 0x2
#define NO_PROPAGATE_INHERIT_ACE 0x4
#define INHERIT_ONLY_ACE 0x8
#define INHERITED_ACE 0x10
#define SUCCESSFUL_ACCESS_ACE_FLAG 0x40
#define FAILED_ACCESS_ACE_FLAG 0x80

// Security descriptor control bits.
#define SE_OWNER_DEFAULTED 0x0001
#define SE_GROUP_DEFAULTED 0x0002
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_SACL_PRESENT 0x0010
#define SE_DACL_AUTO_INHERIT_REQ 0x0100
#define SE_DACL_AUTO_INHERITED 0x0400
#define SE_DACL_PROTECTED 0x1000
#define SE_SELF_RELATIVE 0x8000

// Standard and generic access rights.
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_ALL 0x001F0000u
#define ACCESS_SYSTEM_SECURITY 0x01000000u
#define MAXIMUM_ALLOWED 0x02000000u
#define GENERIC_ALL 0x10000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_READ 0x80000000u

namespace standin::security {

struct Sid {
    std::array<uint8_t, 6> authority{};
    std::vector<uint32_t> subAuthorities;

    bool operator==(const Sid& other) const = default;

    // "S-1-5-21-..."; the authority in decimal below 2^32, else in hexadecimal, as Windows writes it.
    std::string ToString() const;
    // The binary form: revision 1, the count, the authority (big-endian), the sub-authorities.
    std::vector<uint8_t> ToBytes() const;
    size_t ByteSize() const { return 8 + 4 * subAuthorities.size(); }

    // Text "S-1-..." (the "S" in either case), or null when it is not a SID.
    static std::optional<Sid> Parse(std::string_view text);
    // Binary form read from at most `available` bytes, or null when it is not a valid SID.
    static std::optional<Sid> FromBytes(const void* data, size_t available);
};

// Well-known SIDs the stand-ins use.
Sid WellKnown(std::string_view alias);  // a two-letter alias that AliasSid knows; aborts on a typo
// The SID of a two-letter SDDL alias ("BA", "SY", ...), or null for an unknown alias.
std::optional<Sid> AliasSid(std::string_view alias);

struct Ace {
    uint8_t type = ACCESS_ALLOWED_ACE_TYPE;
    uint8_t flags = 0;
    ACCESS_MASK mask = 0;
    Sid sid;
    bool operator==(const Ace& other) const = default;
};

// A DACL or SACL; `present` false with no ACEs stands for a null ACL (everyone gets everything).
struct Acl {
    bool present = false;
    std::vector<Ace> aces;
    bool operator==(const Acl& other) const = default;
};

struct Descriptor {
    uint16_t control = 0;  // SE_DACL_PROTECTED, SE_DACL_AUTO_INHERITED...; presence bits follow the ACLs
    std::optional<Sid> owner;
    std::optional<Sid> group;
    Acl dacl;
    Acl sacl;
    bool operator==(const Descriptor& other) const = default;
};

// Parses SDDL text. ERROR_SUCCESS, or ERROR_INVALID_PARAMETER / ERROR_INVALID_SID for text it cannot map.
DWORD ParseSddl(std::string_view text, Descriptor& out);

}  // namespace standin::security
