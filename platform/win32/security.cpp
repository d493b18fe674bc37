/*
 * Converts descriptors to and from the self-relative binary form, works out inherited DACLs and
 * decides access against them. Encode and Decode share one layout, a 20-byte header whose offsets
 * point at the owner, group, SACL and DACL, with numbers stored lowest byte first. Effective
 * combines an object's own DACL with its parent's effective one, so it has to be applied from the
 * top of a tree downwards, and its result is what CheckAccess expects. The exported function at
 * the end parses SDDL, encodes it and returns a LocalAlloc copy that the caller frees with
 * LocalFree.
 */
#include "platform/win32/security.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/unicode.h"

namespace standin::security {
namespace {

constexpr size_t kHeaderSize = 20;
constexpr size_t kAclHeaderSize = 8;
constexpr uint8_t kAclRevision = 2;

// Overwrites bytes that must already exist; the vector is not grown here.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> EncodeAcl(const Acl& acl) {
    std::vector<uint8_t> out(kAclHeaderSize, 0);
    out[0] = kAclRevision;
    for (const Ace& ace : acl.aces) {
        std::vector<uint8_t> sid = ace.sid.ToBytes();
        size_t at = out.size();
        out.resize(at + 8);
        out[at] = ace.type;
        out[at + 1] = ace.flags;
        // An entry is 8 bytes of type, flags, size and mask, followed by the SID. For S-1-5-18
        // that makes 8 + 12 = 20 bytes, and an ACL holding just this entry takes 28.
        Put16(out, at + 2, static_cast<uint16_t>(8 + sid.size()));
        Put32(out, at + 4, ace.mask);
        Append(out, sid);
    }
    // The total size is known only after the last entry, so the header is completed here.
    Put16(out, 2, static_cast<uint16_t>(out.size()));
    Put16(out, 4, static_cast<uint16_t>(acl.aces.size()));
    return out;
}

bool DecodeAcl(const uint8_t* data, size_t available, Acl& acl) {
    if (available < kAclHeaderSize || data[0] < kAclRevision || data[0] > 4) return false;
    size_t size = Get16(data + 2);
    size_t count = Get16(data + 4);
    // From here on, entries are checked against the ACL's own stated size, which may be smaller
    // than the space available.
    if (size < kAclHeaderSize || size > available) return false;
    acl.present = true;
    size_t at = kAclHeaderSize;
    for (size_t i = 0; i < count; ++i) {
        if (at + 8 > size) return false;
        const uint8_t* p = data + at;
        size_t aceSize = Get16(p + 2);
        // 16 is the 8-byte entry header plus the shortest possible SID. The minimum also ensures
        // that the loop moves forward.
        if (aceSize < 16 || at + aceSize > size) return false;
        if (p[0] != ACCESS_ALLOWED_ACE_TYPE && p[0] != ACCESS_DENIED_ACE_TYPE && p[0] != SYSTEM_AUDIT_ACE_TYPE) {
            return false;
        }
        std::optional<Sid> sid = Sid::FromBytes(p + 8, aceSize - 8);
        if (!sid) return false;
        acl.aces.push_back(Ace{p[0], p[1], Get32(p + 4), std::move(*sid)});
        // Advances by the stated size, not the SID's length, so padding after a SID is skipped.
        at += aceSize;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> Encode(const Descriptor& descriptor) {
    std::vector<uint8_t> out(kHeaderSize, 0);
    uint16_t control = static_cast<uint16_t>(descriptor.control | SE_SELF_RELATIVE);
    out[0] = 1;
    // The offset is taken before the bytes are appended, so it points at their start. With owner
    // S-1-5-18 the owner lies at 20 and the next part at 32. A part that is not placed keeps
    // offset 0, which Decode reads as absent.
    auto place = [&](size_t offsetField, const std::vector<uint8_t>& bytes) {
        Put32(out, offsetField, static_cast<uint32_t>(out.size()));
        Append(out, bytes);
    };
    if (descriptor.owner) place(4, descriptor.owner->ToBytes());
    if (descriptor.group) place(8, descriptor.group->ToBytes());
    // A null ACL keeps its presence bit but gets no offset, and Decode turns that pair back into a
    // null ACL.
    if ((control & SE_SACL_PRESENT) != 0 && descriptor.sacl.present) place(12, EncodeAcl(descriptor.sacl));
    if ((control & SE_DACL_PRESENT) != 0 && descriptor.dacl.present) place(16, EncodeAcl(descriptor.dacl));
    Put16(out, 2, control);
    return out;
}

std::optional<Descriptor> Decode(const void* data, size_t available) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || available < kHeaderSize || bytes[0] != 1) return std::nullopt;
    Descriptor descriptor;
    uint16_t control = Get16(bytes + 2);
    if ((control & SE_SELF_RELATIVE) == 0) return std::nullopt;
    // Self-relative describes the binary form only. Dropping the bit lets a decoded descriptor
    // compare equal to the one that was encoded, and Encode adds it again.
    descriptor.control = static_cast<uint16_t>(control & ~SE_SELF_RELATIVE);
    auto sidAt = [&](size_t field, std::optional<Sid>& out) {
        uint32_t offset = Get32(bytes + field);
        if (offset == 0) return true;
        // An offset into the header or past the end is refused; the part's own length is checked
        // by the decoder it is handed to.
        if (offset < kHeaderSize || offset >= available) return false;
        out = Sid::FromBytes(bytes + offset, available - offset);
        return out.has_value();
    };
    auto aclAt = [&](size_t field, uint16_t presentBit, Acl& out) {
        if ((control & presentBit) == 0) return true;
        uint32_t offset = Get32(bytes + field);
        if (offset == 0) return true;  // present but null
        if (offset < kHeaderSize || offset >= available) return false;
        return DecodeAcl(bytes + offset, available - offset, out);
    };
    if (!sidAt(4, descriptor.owner) || !sidAt(8, descriptor.group) || !aclAt(12, SE_SACL_PRESENT, descriptor.sacl) ||
        !aclAt(16, SE_DACL_PRESENT, descriptor.dacl)) {
        return std::nullopt;
    }
    return descriptor;
}

// CheckAccess applies this to the request and to each ACE's mask, so that both are compared in
// specific rights.
ACCESS_MASK MapGeneric(ACCESS_MASK mask, const GENERIC_MAPPING& mapping) {
    ACCESS_MASK mapped = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if ((mask & GENERIC_READ) != 0) mapped |= mapping.GenericRead;
    if ((mask & GENERIC_WRITE) != 0) mapped |= mapping.GenericWrite;
    if ((mask & GENERIC_EXECUTE) != 0) mapped |= mapping.GenericExecute;
    if ((mask & GENERIC_ALL) != 0) mapped |= mapping.GenericAll;
    return mapped;
}

Acl InheritedBy(const Acl& parentEffective) {
    Acl inherited;
    inherited.present = parentEffective.present;
    for (const Ace& ace : parentEffective.aces) {
        // Children are treated as containers, so an entry with only OBJECT_INHERIT_ACE is not
        // passed on.
        if ((ace.flags & CONTAINER_INHERIT_ACE) == 0 || ace.type == SYSTEM_AUDIT_ACE_TYPE) continue;
        Ace copy = ace;
        copy.flags |= INHERITED_ACE;
        // A no-propagate entry applies to the child but loses its inheritance flags, so it stops
        // there: 0x06 becomes 0x10. Otherwise only inherit-only is cleared, and an entry that
        // merely passed through the parent takes effect on the child: 0x0A becomes 0x12.
        if ((ace.flags & NO_PROPAGATE_INHERIT_ACE) != 0) {
            copy.flags &= static_cast<uint8_t>(~(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE |
                                                 INHERIT_ONLY_ACE));
        } else {
            copy.flags &= static_cast<uint8_t>(~INHERIT_ONLY_ACE);
        }
        inherited.aces.push_back(std::move(copy));
    }
    return inherited;
}

Acl Effective(const std::optional<Descriptor>& own, const Acl& parentEffective) {
    Acl inherited = InheritedBy(parentEffective);
    if (!own || (own->control & SE_DACL_PRESENT) == 0) return inherited;
    if (!own->dacl.present) return Acl{};  // an explicit null DACL
    Acl effective;
    effective.present = true;
    for (const Ace& ace : own->dacl.aces) {
        // Stored inherited entries are dropped and taken afresh from the parent, so a change to
        // the parent shows without rewriting its children.
        if ((ace.flags & INHERITED_ACE) == 0) effective.aces.push_back(ace);
    }
    if ((own->control & SE_DACL_PROTECTED) == 0 && inherited.present) {
        // Inherited entries go last, which lets the object's own entries win, since CheckAccess
        // gives each right to the first entry that mentions it.
        effective.aces.insert(effective.aces.end(), inherited.aces.begin(), inherited.aces.end());
    }
    return effective;
}

// Null means refused. A request for no rights succeeds with mask 0, so callers must test the
// optional and not the mask.
std::optional<ACCESS_MASK> CheckAccess(const Acl& dacl, const std::vector<Sid>& principals, ACCESS_MASK desired,
                                       const GENERIC_MAPPING& mapping) {
    bool maximum = (desired & MAXIMUM_ALLOWED) != 0;
    ACCESS_MASK wanted = MapGeneric(desired & ~MAXIMUM_ALLOWED, mapping);
    if (!dacl.present) return maximum ? (mapping.GenericAll | wanted) : wanted;
    ACCESS_MASK granted = 0;
    ACCESS_MASK denied = 0;
    for (const Ace& ace : dacl.aces) {
        if ((ace.flags & INHERIT_ONLY_ACE) != 0 || ace.type == SYSTEM_AUDIT_ACE_TYPE) continue;
        bool applies = false;
        for (const Sid& principal : principals) {
            if (principal == ace.sid) {
                applies = true;
                break;
            }
        }
        if (!applies) continue;
        ACCESS_MASK mask = MapGeneric(ace.mask, mapping);
        // The first matching entry settles each bit. Deny 0x2 followed by allow 0x3 leaves granted
        // at 0x1: a request for 0x3 is refused, while MAXIMUM_ALLOWED returns 0x1. In the reverse
        // order all of 0x3 is granted.
        if (ace.type == ACCESS_ALLOWED_ACE_TYPE) granted |= mask & ~denied;
        else denied |= mask & ~granted;
    }
    if ((wanted & ~granted) != 0) return std::nullopt;
    if (!maximum) return wanted;
    if (granted == 0) return std::nullopt;
    return granted;
}

void* LocalCopy(const void* data, size_t size) {
    void* copy = LocalAlloc(LMEM_FIXED, size);
    if (copy != nullptr && size != 0) std::memcpy(copy, data, size);
    return copy;
}

}  // namespace standin::security

extern "C" HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // Zero bytes are rounded up to one because malloc(0) may return null, which callers would take
    // for a failure.
    void* memory = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, bytes != 0 ? bytes : 1) : std::malloc(bytes != 0 ? bytes : 1);
    if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

extern "C" HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                                     PSECURITY_DESCRIPTOR* descriptor, ULONG* size) {
    if (text == nullptr || descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *descriptor = nullptr;
    if (revision != SDDL_REVISION_1) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    standin::security::Descriptor parsed;
    DWORD error = standin::security::ParseSddl(standin::Utf16ToUtf8(text), parsed);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    std::vector<uint8_t> bytes = standin::security::Encode(parsed);
    void* copy = standin::security::LocalCopy(bytes.data(), bytes.size());
    // LocalAlloc has already set the last error.
    if (copy == nullptr) return FALSE;
    *descriptor = copy;
    if (size != nullptr) *size = static_cast<ULONG>(bytes.size());
    return TRUE;
}
