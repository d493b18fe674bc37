/*
 * Decides a policy by running the check its Type names and then its children, depth first.
 * DoCheck, OwnOutcome and CheckChildren pass one error word down the tree, and DoCheck clears it
 * on entry, so the word describes the policy checked last rather than a sum over the tree. A child
 * is reached only after its parent's own check has passed.
 */
#include <cstdio>
#include <cstring>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "platform/crt/printf.h"

namespace {

using namespace tessolink::hostcheck;

constexpr size_t kLineBytes = 128;

}  // namespace

bool CHostCheckPolicy::CheckSecurityType(SecurityPolicyCheck check, HostCheckErrorBits* errorBits) const {
    if (*m_pszTarget == '\0' && m_pFirstChild != nullptr) return true;  // the children decide
    if (check == nullptr) return false;
    // An empty Target or one starting with "*" accepts any product, and the policy's Version is
    // then dropped as well: Target "*" with Version "5.0" asks for any product of any version.
    const bool anyProduct = *m_pszTarget == '\0' || *m_pszTarget == '*';
    return check(anyProduct ? kEmptyPolicyText : m_pszTarget, anyProduct ? kEmptyPolicyText : m_pszVersion,
                 errorBits);
}

// Types are compared with exact case. An unknown or absent Type fails without setting a reason
// bit.
bool CHostCheckPolicy::OwnOutcome(HostCheckErrorBits* errorBits) {
    for (const SecurityPolicyType& security : kSecurityPolicyTypes) {
        if (IsType(security.type)) return CheckSecurityType(security.check, errorBits);
    }
    if (IsType("File")) return DoCheckFile(nullptr, errorBits);
    if (IsType("Process")) return DoCheckProcess(nullptr, errorBits);
    if (IsType("Registry")) return DoCheckRegistryBothViews(this, errorBits);
    // A Service policy is not probed: it passes, as hosts that pass today rely on.
    return IsType("Service");
}

bool CHostCheckPolicy::CheckChildren(CHostCheckResult* result, HostCheckErrorBits* errorBits) {
    for (CHostCheckPolicy* child = m_pFirstChild; child != nullptr; child = child->m_pNext) {
        HostCheckLogLine<kLineBytes>(kLogTrace, "\t\tDoCheckChild(): id=%s ==>\n", child->m_pszId);
        const bool passed = child->DoCheck(result, errorBits);
        HostCheckLogLine<kLineBytes>(kLogTrace, "\t\tDoCheckChild(): id=%s, rc=%d, ec=0x%08X\n", child->m_pszId,
                                     passed ? 1 : 0, *errorBits);
        // The child's DoCheck has cleared and refilled the word, so its reasons stay beside this
        // bit: a child failing with 0x00010000 leaves 0x80010000. Later siblings are not checked.
        if (!passed) {
            *errorBits |= kBitChildFailed;
            return false;
        }
    }
    return true;
}

bool CHostCheckPolicy::DoCheck(CHostCheckResult* result, HostCheckErrorBits* errorBits) {
    HostCheckErrorBits scratch = 0;
    // The checks and the log lines below write and read through the pointer, so a caller that
    // passes null gets a local word instead.
    if (errorBits == nullptr) errorBits = &scratch;
    *errorBits = 0;
    const bool passed = OwnOutcome(errorBits) && CheckChildren(result, errorBits);
    // Children finish first, so their results are printed before their parent's.
    PrintCheckResult(0, m_pszId, passed, *errorBits);
    return passed;
}

// The id goes out by fputs, so its length is not limited and a percent sign in it is plain text.
// Id "av1", passed, with no bits gives "av1, 1, 0x00000000" after a newline.
int CHostCheckPolicy::PrintCheckResult(int, const char* id, bool result, HostCheckErrorBits bits) {
    char tail[32] = {};
    _snprintf_s(tail, sizeof tail, _TRUNCATE, ", %d, 0x%.8x", result ? 1 : 0, bits);
    std::fputs("\n", stdout);
    std::fputs(id != nullptr ? id : "(null)", stdout);
    std::fputs(tail, stdout);
    return 1;
}
