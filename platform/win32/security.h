// Security descriptors as Windows hands them out, access checks, and the Win32 calls around them:
// ConvertStringSecurityDescriptorToSecurityDescriptorW, LocalAlloc and LocalFree.
//
// Reproduced: self-relative security descriptors and SIDs in their binary layout, allocated with
// LocalAlloc for the caller to LocalFree; the access check of an ACL against a set of principal SIDs in
// ACE order (a deny ACE takes away what no earlier ACE granted; MAXIMUM_ALLOWED grants everything the
// ACL allows), inheritance of OI/CI ACEs from a parent (NP and IO honoured), generic rights mapped
// through the object's mapping.
// Left out: privileges, owner rights, audit generation (SACLs are kept but never acted on), absolute
// security descriptors (the calls refuse them with ERROR_INVALID_SECURITY_DESCR).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win32/sddl.h"
#include "platform/win32/types.h"

using PSID = void*;
using PSECURITY_DESCRIPTOR = void*;
using HLOCAL = void*;
using SECURITY_INFORMATION = DWORD;

#define SDDL_REVISION_1 1
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u
#define SACL_SECURITY_INFORMATION 0x00000008u
#define ERROR_UNKNOWN_REVISION 1305L
#define ERROR_INVALID_ACL 1336L

struct GENERIC_MAPPING {
    ACCESS_MASK GenericRead;
    ACCESS_MASK GenericWrite;
    ACCESS_MASK GenericExecute;
    ACCESS_MASK GenericAll;
};

namespace standin::security {

// The self-relative binary form of a descriptor, and back. Decode refuses anything that is not a
// well-formed self-relative descriptor of at most `available` bytes.
std::vector<uint8_t> Encode(const Descriptor& descriptor);
std::optional<Descriptor> Decode(const void* data, size_t available);

// Maps the generic bits of a mask through `mapping`.
ACCESS_MASK MapGeneric(ACCESS_MASK mask, const GENERIC_MAPPING& mapping);

// The ACEs a child container receives from its parent's effective DACL (a null DACL passes on as null).
Acl InheritedBy(const Acl& parentEffective);

// The effective DACL of an object whose own descriptor is `own` (null: none stored) below a parent whose
// effective DACL is `parentEffective`: the object's explicit ACEs, then, unless it is protected, what it
// inherits.
Acl Effective(const std::optional<Descriptor>& own, const Acl& parentEffective);

// The rights `principals` get from `dacl` for `desired` (generic bits mapped; MAXIMUM_ALLOWED asks for
// everything allowed besides). Null when a desired right is refused, or when MAXIMUM_ALLOWED finds none.
std::optional<ACCESS_MASK> CheckAccess(const Acl& dacl, const std::vector<Sid>& principals, ACCESS_MASK desired,
                                       const GENERIC_MAPPING& mapping);

// A LocalAlloc'd copy of bytes, for results the caller frees with LocalFree.
void* LocalCopy(const void* data, size_t size);

}  // namespace standin::security

extern "C" {
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size);
}
