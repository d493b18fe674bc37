/*
 * Finds, lists and terminates processes by two routes: psapi on Windows NT before version 5, and a
 * toolhelp snapshot everywhere else. The finders hand each image name to TunnelMatchWildcard and
 * store ids only while the caller's array has room, but go on counting so that *count can report
 * the full number of matches. Both routes switch SeDebugPrivilege on through a scope guard.
 * Killing by name takes its ids from the finder and then ends those processes one at a time.
 */
#include "common/tessolink/tunnel/process_helpers.h"

#include <cstring>

#include "common/tessolink/tunnel/tunnel_handles.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/os_version.h"
#include "platform/win32/privileges.h"
#include "platform/win32/process.h"
#include "platform/win32/psapi.h"
#include "platform/win32/token.h"
#include "platform/win32/toolhelp.h"

namespace {

using tessolink::tunnel::KernelHandle;

constexpr const char* kDebugPrivilege = "SeDebugPrivilege";
// A size in bytes, not in ids: with a 4-byte DWORD it makes room for 256 ids.
constexpr DWORD kEnumProcessesBytes = 1024;
// Twice what the psapi branch of TunnelEnumProcessIds can deliver, so its list is not cut short by
// this array.
constexpr int kOldNtIdRoom = 512;
constexpr int kKillAtMost = 16;
constexpr UINT kKilledExitCode = 0xFFFFFFFFu;

using SnapshotFunction = HANDLE (*)(DWORD, DWORD);
using WalkFunction = BOOL (*)(HANDLE, PROCESSENTRY32*);

// The toolhelp functions, taken from kernel32 at run time; the module is freed with this object.
class Toolhelp {
public:
    // A failed load leaves the three function pointers null, which Complete() then reports.
    Toolhelp() : module_(LoadLibraryA("kernel32.dll")) {
        if (module_ != nullptr) {
            snapshot_ =
                reinterpret_cast<SnapshotFunction>(GetProcAddress(module_, "CreateToolhelp32Snapshot"));
            first_ = reinterpret_cast<WalkFunction>(GetProcAddress(module_, "Process32First"));
            next_ = reinterpret_cast<WalkFunction>(GetProcAddress(module_, "Process32Next"));
        }
    }
    ~Toolhelp() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    // A copy would free the same module reference a second time.
    Toolhelp(const Toolhelp&) = delete;
    Toolhelp& operator=(const Toolhelp&) = delete;
    // Walk calls the three pointers without testing them, so callers must check this first.
    bool Complete() const { return snapshot_ != nullptr && first_ != nullptr && next_ != nullptr; }

    // Calls visit(entry) for each process of a new snapshot; false when the snapshot failed.
    template <class Visit>
    bool Walk(Visit visit) const {
        const HANDLE snapshot = snapshot_(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr) {
            return false;
        }
        PROCESSENTRY32 entry{};
        // Process32First fails unless dwSize already holds the size of the structure.
        entry.dwSize = sizeof entry;
        for (BOOL more = first_(snapshot, &entry); more; more = next_(snapshot, &entry)) {
            visit(entry);
        }
        CloseHandle(snapshot);
        return true;
    }

private:
    HMODULE module_;
    SnapshotFunction snapshot_ = nullptr;
    WalkFunction first_ = nullptr;
    WalkFunction next_ = nullptr;
};

// "SeDebugPrivilege" enabled for the scope (disabled again unless `keep` was asked).
class DebugPrivilege {
public:
    DebugPrivilege() { SetTokenPrivilege(kDebugPrivilege, 1); }
    // Leaving the scope disables the privilege even if it was on before, so these guards do not
    // nest: an inner one would switch it off for the rest of the outer scope.
    ~DebugPrivilege() {
        if (!keep_) {
            SetTokenPrivilege(kDebugPrivilege, 0);
        }
    }
    DebugPrivilege(const DebugPrivilege&) = delete;
    DebugPrivilege& operator=(const DebugPrivilege&) = delete;
    void Keep() { keep_ = true; }

private:
    bool keep_ = false;
};

// The result rule of the finders: 1 when 1..room matched; *count becomes the number matched.
int MatchResult(int matched, int* count) {
    // Read before *count is overwritten. With room for 16, 3 matches give 1 and *count 3; 20
    // matches give 0 and *count 20; no match gives 0 and *count 0.
    const int room = *count;
    *count = matched;
    return matched >= 1 && matched <= room ? 1 : 0;
}

// The file name of a process's first module, after the last backslash; "" when it cannot be read.
std::string FirstModuleName(DWORD id) {
    KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
    if (process.Get() == nullptr) {
        return {};
    }
    HMODULE module = nullptr;
    DWORD needed = 0;
    // Room for one handle is enough: the call fills what fits, and the first module listed is the
    // executable itself.
    if (!EnumProcessModules(process.Get(), &module, sizeof module, &needed)) {
        return {};
    }
    char path[260] = {};
    if (GetModuleFileNameExA(process.Get(), module, path, sizeof path) == 0) {
        return {};
    }
    const char* slash = std::strrchr(path, '\\');
    // A path without a backslash is returned whole. Either way the characters are copied into the
    // returned string before the local buffer ends.
    return slash != nullptr ? slash + 1 : path;
}

int FindOnOldNt(const char* pattern, DWORD* ids, int* count) {
    DWORD all[kOldNtIdRoom] = {};
    int found = kOldNtIdRoom;
    if (!TunnelEnumProcessIds(all, &found)) {
        *count = 0;
        return 0;
    }
    // Created only after the enumeration, whose own guard has switched the privilege off again by
    // the time it returns successfully.
    DebugPrivilege privilege;
    int matched = 0;
    for (int i = 0; i < found; ++i) {
        const std::string name = FirstModuleName(all[i]);
        // Without the empty test, a pattern such as "*" would also match processes whose name
        // could not be read.
        if (!name.empty() && TunnelMatchWildcard(name.c_str(), pattern) == 1) {
            if (++matched <= *count) {
                ids[matched - 1] = all[i];
            }
        }
    }
    return MatchResult(matched, count);
}

}  // namespace

int IsOldWindowsNT() {
    OSVERSIONINFOW info{};
    // GetVersionExW rejects the structure unless its size is set beforehand.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) {
        return 0;
    }
    // Windows NT 4.0 has major version 4 and gives 1; Windows 2000 reports 5 and gives 0.
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion < 5 ? 1 : 0;
}

int SetTokenPrivilege(const char* name, int enable) {
    LUID luid{};
    if (name == nullptr || !LookupPrivilegeValueA(nullptr, name, &luid)) {
        return 0;
    }
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &rawToken)) {
        return 0;
    }
    KernelHandle token(rawToken);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = enable != 0 ? SE_PRIVILEGE_ENABLED : 0;
    // No other call may come between this one and the GetLastError below, since it could overwrite
    // the value that tells a full adjustment from none.
    if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
        return 0;
    }
    // The call succeeds also when the token does not hold the privilege; that is no adjustment.
    return GetLastError() == ERROR_NOT_ALL_ASSIGNED ? 0 : 1;
}

// A short array is handled differently by the two branches. With 100 processes and *count 40, the
// psapi branch copies 40 ids and returns 1, while the toolhelp branch stores nothing, sets *count
// to 100 and returns 0.
int TunnelEnumProcessIds(DWORD* ids, int* count) {
    if (ids == nullptr || count == nullptr) {
        return 0;
    }
    if (IsOldWindowsNT()) {
        DebugPrivilege privilege;
        DWORD listed[kEnumProcessesBytes / sizeof(DWORD)] = {};
        DWORD bytes = 0;
        if (!EnumProcesses(listed, kEnumProcessesBytes, &bytes)) {
            privilege.Keep();
            *count = 0;
            return 0;
        }
        const int available = static_cast<int>(bytes / sizeof(DWORD));
        // A negative *count is taken as 0, because the cast to size_t below would turn it into a
        // huge length.
        const int copied = available < *count ? available : (*count < 0 ? 0 : *count);
        std::memcpy(ids, listed, static_cast<size_t>(copied) * sizeof(DWORD));
        *count = copied;
        return 1;
    }
    Toolhelp toolhelp;
    if (!toolhelp.Complete()) {
        *count = 0;
        return 0;
    }
    DebugPrivilege privilege;
    int total = 0;
    // The first walk only counts, so an array that is too small is refused before anything is
    // written to ids.
    if (!toolhelp.Walk([&](const PROCESSENTRY32&) { ++total; })) {
        return 0;
    }
    if (total > *count) {
        *count = total;
        return 0;
    }
    int stored = 0;
    const int room = total;
    if (!toolhelp.Walk([&](const PROCESSENTRY32& entry) {
            // The second walk takes a new snapshot, which may hold more processes than were
            // counted; the extra ones are dropped. If it holds fewer, *count ends up as the number
            // really stored.
            if (stored < room) {
                ids[stored++] = entry.th32ProcessID;
            }
        })) {
        return 0;
    }
    *count = stored;
    return 1;
}

int FindProcessIdsByName(const char* pattern, DWORD* ids, int* count) {
    if (pattern == nullptr || ids == nullptr || count == nullptr) {
        return 0;
    }
    if (IsOldWindowsNT()) {
        return FindOnOldNt(pattern, ids, count);
    }
    Toolhelp toolhelp;
    if (!toolhelp.Complete()) {
        *count = 0;
        return 0;
    }
    DebugPrivilege privilege;
    int matched = 0;
    const int room = *count;
    const bool walked = toolhelp.Walk([&](const PROCESSENTRY32& entry) {
        if (TunnelMatchWildcard(entry.szExeFile, pattern) == 1) {
            if (++matched <= room) {
                ids[matched - 1] = entry.th32ProcessID;
            }
        }
    });
    if (!walked) {
        *count = 0;
        return 0;
    }
    return MatchResult(matched, count);
}

int KillProcessById(DWORD id) {
    DebugPrivilege privilege;
    KernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    if (process.Get() == nullptr) {
        return 0;
    }
    return TerminateProcess(process.Get(), kKilledExitCode) ? 1 : 0;
}

int KillProcessesByName(const char* pattern) {
    DWORD ids[kKillAtMost] = {};
    int count = kKillAtMost;
    // With more than 16 matches the finder returns 0 and nothing is killed. When it returns 1,
    // count lies in 1..16, so the loop stays inside ids.
    if (FindProcessIdsByName(pattern, ids, &count)) {
        for (int i = 0; i < count; ++i) {
            // The result is not looked at, so one process that cannot be ended does not spare the
            // rest.
            KillProcessById(ids[i]);
        }
    }
    return 1;
}
