/*
 * Ends processes by id or by image path; both ways go through Terminate, which opens the process
 * with just the right to terminate it.
 */
#include <vector>

#include "common/tessolink/hostcheck/scoped_system.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/process.h"
#include "platform/win32/toolhelp.h"

namespace {

constexpr int kTerminateRoom = 128;
constexpr UINT kKilledExitCode = 0xFFFFFFFFu;

int Terminate(DWORD pid) {
    const tessolink::hostcheck::DebugPrivilegeScope privilege;
    const tessolink::hostcheck::OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    // TerminateProcess returns without waiting, so the process may still exist for a moment after
    // 1 is returned.
    return process.Valid() && TerminateProcess(process.Get(), kKilledExitCode) ? 1 : 0;
}

}  // namespace

int TerminateProcessById(DWORD pid) { return Terminate(pid); }

int TerminateProcessesByPath(const char* path) {
    if (path == nullptr) return 1;
    std::vector<DWORD> ids(kTerminateRoom);
    int count = kTerminateRoom;
    if (!EnumProcessIds(ids.data(), &count) || count < 1) return 1;
    for (int i = 0; i < count; ++i) {
        char image[tessolink::hostcheck::kPathBytes] = {};
        // A failed Terminate is passed over and the loop goes on; the result is 1 in any case.
        if (GetProcessImagePath(ids[i], image) && _stricmp(image, path) == 0) Terminate(ids[i]);
    }
    return 1;
}
