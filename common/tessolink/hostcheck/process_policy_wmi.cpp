// The Process check of a 32-bit process on 64-bit Windows, which cannot read the image paths of 64-bit
// processes: the process and its path come from WMI "root\cimv2" instead.
#include <cstring>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/security_center.h"
#include "common/tessolink/hostcheck/system_utils.h"

namespace {

using namespace tessolink::hostcheck;

constexpr size_t kLineBytes = 128;

}  // namespace

bool CHostCheckPolicy::DoCheckProcessWmi(HostCheckErrorBits* errorBits) const {
    *errorBits = 0;
    if (*m_pszTarget == '\0') return true;
    const bool denied = IsDenied();
    char path[kPathBytes] = {};
    const int status = GetProcessPathByNameWmiAdministrative(m_pszTarget, path);
    if (path[0] == '\0') {
        HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-WOW64WMI()=%d (%s)\n", status, m_pszTarget);
        if (denied) return true;
        *errorBits |= kBitProcessState;
        return false;
    }
    HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-WOW64WMI()=%d (%s:%s)\n", status, m_pszTarget,
                                 path);
    if (std::strcmp(path, "*") != 0) return Decide(RunFileTests(path, true, errorBits));
    // Found, but where its image lies is unknown: neither test can be made.
    if (*m_pszChecksums != '\0') *errorBits |= kBitNoDigest;
    if (*m_pszVersion != '\0') *errorBits |= kBitVersionUnreadable;
    const bool tested = *m_pszChecksums != '\0' || *m_pszVersion != '\0';
    return Decide(tested ? FileTests::Unreadable : FileTests::Passed);
}
