/*
 * Lists process ids and searches them by name or image path, from two sources: a tool-help
 * snapshot for EnumProcessIds and FindProcessesByName, and EnumProcesses for the other two, which
 * then ask GetProcessImagePath or its wide form about the candidates. Where count is passed, it
 * holds the room in ids on entry and takes a number of processes on return. In the snapshot
 * functions that number may exceed the room, so the return value has to be read with it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "common/tessolink/hostcheck/scoped_system.h"
#include "common/tessolink/hostcheck/system_utils.h"
#include "platform/crt/string_functions.h"
#include "platform/win32/psapi.h"
#include "platform/win32/toolhelp.h"

namespace {

using tessolink::hostcheck::DebugPrivilegeScope;
using tessolink::hostcheck::LoadedLibrary;
using tessolink::hostcheck::OwnedHandle;

// The process walk of the tool-help functions, looked up in kernel32 for the length of a call.
class ProcessWalk {
public:
    ProcessWalk()
        : library_("kernel32.dll"),
          snapshot_(library_.Find<decltype(CreateToolhelp32Snapshot)>("CreateToolhelp32Snapshot")),
          first_(library_.Find<decltype(Process32First)>("Process32First")),
          next_(library_.Find<decltype(Process32Next)>("Process32Next")) {}
    // Has to be true before the other members are used; they call the pointers untested.
    bool Available() const { return snapshot_ != nullptr && first_ != nullptr && next_ != nullptr; }
    HANDLE Snapshot() const { return snapshot_(TH32CS_SNAPPROCESS, 0); }
    bool First(HANDLE snapshot, PROCESSENTRY32& entry) const {
        entry.dwSize = sizeof entry;
        return first_(snapshot, &entry) != FALSE;
    }
    bool Next(HANDLE snapshot, PROCESSENTRY32& entry) const { return next_(snapshot, &entry) != FALSE; }

private:
    // Declared before the pointers because members are initialised in declaration order and the
    // pointers are looked up in it.
    LoadedLibrary library_;
    decltype(CreateToolhelp32Snapshot)* snapshot_;
    decltype(Process32First)* first_;
    decltype(Process32Next)* next_;
};

// Every process id the system lists (EnumProcesses), growing the room until it is not filled up.
std::vector<DWORD> AllProcessIds(size_t room) {
    std::vector<DWORD> ids(room);
    DWORD returned = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &returned)) return {};
    ids.resize(returned / sizeof(DWORD));
    return ids;
}

}  // namespace

int EnumProcessIds(DWORD* ids, int* count) {
    const ProcessWalk walk;
    if (!walk.Available()) {
        if (count != nullptr) *count = 0;
        return 0;
    }
    if (ids == nullptr || count == nullptr) return 0;
    const DebugPrivilegeScope privilege;
    const OwnedHandle snapshot(walk.Snapshot());
    if (!snapshot.Valid()) return 0;
    PROCESSENTRY32 entry{};
    int found = 0;
    // The first walk only counts. The second reads the same snapshot, so processes started or
    // ended in between do not change the list.
    for (bool more = walk.First(snapshot.Get(), entry); more; more = walk.Next(snapshot.Get(), entry)) ++found;
    const int capacity = *count;
    *count = found;
    // With room for 128 and 200 processes, ids stays untouched, count becomes 200 and the result
    // is 0, so a caller can retry with more room.
    if (found > capacity) return 0;
    int stored = 0;
    for (bool more = walk.First(snapshot.Get(), entry); more && stored < capacity; more = walk.Next(snapshot.Get(), entry)) {
        ids[stored++] = entry.th32ProcessID;
    }
    return 1;
}

int FindProcessesByName(const char* pattern, DWORD* ids, int* count) {
    if (pattern == nullptr || ids == nullptr) {
        if (count != nullptr) *count = 0;
        return 0;
    }
    if (count == nullptr) return 0;
    const ProcessWalk walk;
    if (!walk.Available()) {
        *count = 0;
        return 0;
    }
    const DebugPrivilegeScope privilege;
    const OwnedHandle snapshot(walk.Snapshot());
    if (!snapshot.Valid()) return 0;
    PROCESSENTRY32 entry{};
    if (!walk.First(snapshot.Get(), entry)) {
        *count = 0;
        return 0;
    }
    const int capacity = *count;
    int matches = 0;
    do {
        if (MatchWildcard(entry.szExeFile, pattern)) {
            // Matches past the room are counted but not stored: with room 2 and three matches, two
            // ids are written, count is 3 and the result is 0. DoCheckProcess uses such a partial
            // list after cutting count to its room.
            if (matches < capacity) ids[matches] = entry.th32ProcessID;
            ++matches;
        }
    } while (walk.Next(snapshot.Get(), entry));
    *count = matches;
    return matches >= 1 && matches <= capacity ? 1 : 0;
}

int EnumUnreadableLowProcessIds(DWORD* ids, int* count) {
    constexpr DWORD kLowIds = 100;
    if (ids == nullptr || count == nullptr) return 0;
    const DebugPrivilegeScope privilege;
    const std::vector<DWORD> all = AllProcessIds(tessolink::hostcheck::kProcessRoom);
    if (all.empty()) {
        *count = 0;
        return 0;
    }
    int stored = 0;
    for (DWORD pid : all) {
        char path[tessolink::hostcheck::kPathBytes] = {};
        // The id test comes first to spare higher ids the costlier path lookup. Id 0, when listed,
        // counts as unreadable, since GetProcessImagePath refuses it.
        if (pid >= kLowIds || GetProcessImagePath(pid, path)) continue;
        if (stored == *count) return 0;
        ids[stored++] = pid;
    }
    *count = stored;
    return 1;
}

DWORD FindProcessIdByPathW(const WCHAR* path) {
    constexpr size_t kRoom = 10000;
    if (path == nullptr) return 0;
    for (DWORD pid : AllProcessIds(kRoom)) {
        WCHAR image[tessolink::hostcheck::kPathBytes] = {};
        // The image path is compared after its short names are expanded, so the caller should pass
        // the long form. A result of 0 can stand for none because id 0 never yields a path.
        if (GetProcessImagePathW(pid, image) && _wcsicmp(image, path) == 0) return pid;
    }
    return 0;
}
