// The Process check: running processes by image name, their image files under the File check's tests.
#include <vector>

#include "common/tessolink/hostcheck/host_check_log.h"
#include "common/tessolink/hostcheck/host_check_policy.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "common/tessolink/hostcheck/wow64.h"

namespace {

using namespace tessolink::hostcheck;

constexpr size_t kLineBytes = 128;

}  // namespace

bool CHostCheckPolicy::DoCheckProcess(CHostCheckResult*, HostCheckErrorBits* errorBits) {
    HostCheckErrorBits scratch = 0;
    if (errorBits == nullptr) errorBits = &scratch;
    *errorBits = 0;
    if (*m_pszTarget == '\0') return true;
    const bool denied = IsDenied();
    std::vector<DWORD> ids(kProcessRoom);
    int count = kProcessRoom;
    FindProcessesByName(m_pszTarget, ids.data(), &count);
    // More matches than room still means the process runs: the first ones are examined.
    if (count > kProcessRoom) count = kProcessRoom;
    if (count <= 0) {
        HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-FP32()=0 (%s)\n", m_pszTarget);
        if (IsWow64()) return DoCheckProcessWmi(errorBits);
        if (denied) return true;
        *errorBits |= kBitProcessState;
        return false;
    }
    HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-FP32()=1 (%s) nNum=%d\n", m_pszTarget, count);
    if (*m_pszChecksums == '\0' && *m_pszVersion == '\0') {
        if (!denied) return true;
        *errorBits |= kBitProcessState;
        return false;
    }
    bool anyReadable = false;
    FileTests last = FileTests::Passed;
    for (int i = 0; i < count; ++i) {
        char path[kPathBytes] = {};
        if (GetProcessImagePath(ids[static_cast<size_t>(i)], path) != 1) {
            HostCheckLogLine<kLineBytes>(kLogTrace, "\t\t\tDoCheckProcess-GPI32()=0 (pid=%d, path=%s)\n",
                                         ids[static_cast<size_t>(i)], path);
            continue;
        }
        anyReadable = true;
        *errorBits = 0;
        last = RunFileTests(path, false, errorBits);
        if (last == FileTests::Passed) return !denied;
        // A Denied policy does not pass a process whose image could not be examined.
        if (denied && last == FileTests::Unreadable) return false;
    }
    if (anyReadable) return Decide(last);
    if (IsWow64()) return DoCheckProcessWmi(errorBits);
    return denied;
}
