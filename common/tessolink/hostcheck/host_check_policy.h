// One policy of a host-check policy document and what its check decides.
//
// A policy is read once from its "Policy" element, with its child policies to any depth, and is not changed
// afterwards. DoCheck decides the policy's own outcome by its Type and, when that passes, lets the children
// decide in order; the reasons of a failure are bits of one HostCheckErrorBits word. Every attribute text
// is a copy the policy owns, or the one shared empty text that stands for an attribute absent or empty, so
// no text is ever null. The checks run on the caller's thread and keep no state between calls.
#pragma once

#include <cstdint>

#include "common/tessolink/runtime/export.h"
#include "platform/win32/types.h"

class TiXmlElement;

using HostCheckErrorBits = uint32_t;

namespace tessolink::hostcheck {
// Reason bits of HostCheckErrorBits.
inline constexpr HostCheckErrorBits kBitNoTarget = 0x00000002;  // no known hive (Registry); no Target text
                                                                // or product text
inline constexpr HostCheckErrorBits kBitNoMemory = 0x00000004;
inline constexpr HostCheckErrorBits kBitExpandFailed = 0x00000010;
inline constexpr HostCheckErrorBits kBitKeyUnreadable = 0x00000020;
inline constexpr HostCheckErrorBits kBitNoDigest = 0x00000040;  // Registry: the value has no data
inline constexpr HostCheckErrorBits kBitValueUnreadable = 0x00000060;
inline constexpr HostCheckErrorBits kBitWrongValueType = 0x00000100;
inline constexpr HostCheckErrorBits kBitAbsentOrDenied = 0x00010000;  // also: no security product matched
inline constexpr HostCheckErrorBits kBitNotUpToDate = 0x00020000;
inline constexpr HostCheckErrorBits kBitProcessState = 0x00040000;  // also: security product not enabled
inline constexpr HostCheckErrorBits kBitVersionLower = 0x00080000;
inline constexpr HostCheckErrorBits kBitVersionUnreadable = 0x00100000;
inline constexpr HostCheckErrorBits kBitDigestNotListed = 0x00200000;
inline constexpr HostCheckErrorBits kBitComparisonFails = 0x00400000;
// Security-product checks: Security Center not reachable, no locator, no connection, the query or its
// reset failed, the provider category's health not good.
inline constexpr HostCheckErrorBits kBitNoSecurityCenter = 0x01000000;
inline constexpr HostCheckErrorBits kBitNoLocator = 0x02000000;
inline constexpr HostCheckErrorBits kBitNoConnection = 0x04000000;
inline constexpr HostCheckErrorBits kBitQueryFailed = 0x08000000;
inline constexpr HostCheckErrorBits kBitResetFailed = 0x10000000;
inline constexpr HostCheckErrorBits kBitHealthNotGood = 0x20000000;
inline constexpr HostCheckErrorBits kBitChildFailed = 0x80000000;

// The shared empty text of absent attributes; never freed.
extern const char kEmptyPolicyText[1];

// The checks of the security-product types. A type whose check is not there fails.
using SecurityPolicyCheck = bool (*)(const char* product, const char* version, HostCheckErrorBits* errorBits);
struct SecurityPolicyType {
    const char* type;
    SecurityPolicyCheck check;
};
// "Firewall", "AntiVirus" and "AntiSpyware", in that order.
extern const SecurityPolicyType kSecurityPolicyTypes[3];
}  // namespace tessolink::hostcheck

// The three pass flags a document's top-level security policies set.
class TESSOLINK_API CHostCheckResult {
public:
    CHostCheckResult() = default;
    virtual ~CHostCheckResult();

    bool m_bFirewall = false;
    bool m_bAntiVirus = false;
    bool m_bAntiSpyware = false;
};

class TESSOLINK_API CHostCheckPolicy {
public:
    CHostCheckPolicy();
    virtual ~CHostCheckPolicy();
    CHostCheckPolicy(const CHostCheckPolicy&) = delete;
    CHostCheckPolicy& operator=(const CHostCheckPolicy&) = delete;

    // Fills the policy from a "Policy" element and its subtree of "Policy" elements; returns this policy.
    CHostCheckPolicy* Read(const TiXmlElement* element);
    // 1 when the host satisfies the policy and all its children; `errorBits` gets the reasons.
    bool DoCheck(CHostCheckResult* result, HostCheckErrorBits* errorBits);
    bool IsDenied() const;
    bool IsType(const char* type) const;
    // The File and Process checks alone: the policy's own outcome, children not looked at.
    bool DoCheckFile(CHostCheckResult* result, HostCheckErrorBits* errorBits);
    bool DoCheckProcess(CHostCheckResult* result, HostCheckErrorBits* errorBits);
    // A copy of the attribute (A-Z lower-cased when asked), or the shared empty text; the caller frees a
    // copy with free.
    static char* GetPolicyAttribute(const TiXmlElement* element, const char* name, bool lowerCase);
    // Writes "\n<id>, <result>, 0x<bits>" to standard output; returns 1.
    static int PrintCheckResult(int ignored, const char* id, bool result, HostCheckErrorBits bits);
    // Links `policy` after `last` in a sibling list that starts at `first`; `last` then is `policy`.
    static void AppendSibling(CHostCheckPolicy*& first, CHostCheckPolicy*& last, CHostCheckPolicy* policy);

    char* m_pszId;
    char* m_pszName;
    char* m_pszType;
    char* m_pszTarget;
    char* m_pszVersion;
    char* m_pszChecksums;
    char* m_pszCheckType;
    CHostCheckPolicy* m_pParent = nullptr;
    CHostCheckPolicy* m_pPrev = nullptr;
    CHostCheckPolicy* m_pNext = nullptr;
    CHostCheckPolicy* m_pFirstChild = nullptr;

private:
    bool OwnOutcome(HostCheckErrorBits* errorBits);
    bool CheckSecurityType(tessolink::hostcheck::SecurityPolicyCheck check, HostCheckErrorBits* errorBits) const;
    bool CheckChildren(CHostCheckResult* result, HostCheckErrorBits* errorBits);
    // What the checksum and version tests of a found file showed: both passed (or were not asked), one
    // proved it another file, or one could not be made. The bits of each failed test are ORed in.
    enum class FileTests { Passed, Mismatch, Unreadable };
    FileTests RunFileTests(const char* path, bool withoutRedirection, HostCheckErrorBits* errorBits) const;
    bool Decide(FileTests tests) const;
    bool DoCheckProcessWmi(HostCheckErrorBits* errorBits) const;
    void FreeTexts();
};

// The MD5 digest of a file as 32 lower-case hex digits and a NUL in `out`: 0, or -1 (null argument), -2
// (cannot open, or redirection cannot be switched off), -3 (no memory), -4 (read failed).
int ComputeFileMd5(const char* path, char out[33], bool disableRedirection);

// The Registry check in the 32-bit (view32 nonzero) or 64-bit registry view.
bool DoCheckRegistry(CHostCheckPolicy* policy, BOOL view32, HostCheckErrorBits* errorBits);
// Both views as DoCheck runs them for the policy's CheckType: a Required policy passes when either view
// passes, a Denied one only when both do.
bool DoCheckRegistryBothViews(CHostCheckPolicy* policy, HostCheckErrorBits* errorBits);
