/*
 * Lists processes and their image modules through snapshot handles, and ends processes.
 * CreateToolhelp32Snapshot copies the whole list into a SnapshotObject, and the First and Next
 * calls walk its cursor, so later changes on the machine do not show in an open snapshot. The data
 * merges /proc with the identity tables: real processes take the tables' name and path where a
 * record exists, and simulated ones are added when /proc has none of that number. Templates fill
 * the narrow and wide entry types from the same UTF-8 data.
 */
#include "platform/win32/toolhelp.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/com/machine_facts.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

// The list is fixed at construction, but the cursor belongs to the object, so all users of one
// handle share a single position.
class SnapshotObject : public KernelObject {
public:
    SnapshotObject(std::vector<MachineProcess> processes, bool modules)
        : processes_(std::move(processes)), modules_(modules) {}
    const char* KindName() const override { return "snapshot"; }
    // A process snapshot lists processes, a module snapshot the modules (image files) of one process.
    bool Modules() const { return modules_; }
    // The entry at the cursor, moving it on; null at the end.
    const MachineProcess* Take(bool first) {
        if (first) {
            next_ = 0;
        }
        // With two entries the calls give the first, the second and then null; the cursor stays at
        // 2, so further calls keep giving null until a First call rewinds it. The pointer is into
        // processes_ and is valid only while the object lives.
        return next_ < processes_.size() ? &processes_[next_++] : nullptr;
    }

private:
    const std::vector<MachineProcess> processes_;
    const bool modules_;
    size_t next_ = 0;
};

// A pending request to make module snapshots fail. `error` and `count` belong together and are
// read and changed under `lock`.
struct ModuleFailures {
    std::mutex lock;
    DWORD error = 0;
    int count = 0;
};

ModuleFailures& TheModuleFailures() {
    // Never deleted, so it stays usable while other static objects are being destroyed at exit.
    static ModuleFailures* failures = new ModuleFailures;
    return *failures;
}

// The error an injected failure asks for this snapshot, or 0.
DWORD TakeModuleFailure() {
    ModuleFailures& failures = TheModuleFailures();
    std::lock_guard<std::mutex> guard(failures.lock);
    // Both a positive count and a nonzero error are needed. With a count of 2 the next two
    // snapshots fail and the third goes through.
    if (failures.count <= 0 || failures.error == 0) return 0;
    --failures.count;
    return failures.error;
}

HANDLE ModuleSnapshot(DWORD pid) {
    // Comes before any look at the pid, so even a snapshot of an unknown process uses up one
    // injected failure.
    if (const DWORD injected = TakeModuleFailure()) {
        SetLastError(injected);
        return INVALID_HANDLE_VALUE;
    }
    // Process id 0 stands for the calling process.
    if (pid == 0) pid = static_cast<DWORD>(::getpid());
    const std::optional<MachineProcess> process = MachineProcessOf(pid);
    if (!process) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The path is empty when the process's executable link could not be read and no record
    // supplies one, which is reported as a lack of access.
    if (process->imagePath.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The process's image is its one module: Module32First returns it and the next Module32Next
    // reports the end.
    return InsertHandle(std::make_shared<SnapshotObject>(std::vector<MachineProcess>{*process}, true));
}

// Cuts the text to N - 1 units, so a field of 8 takes at most 7. No terminator is written: the
// field must already be zeroed, which NextOf does.
template <class Char, size_t N>
void CopyText(Char (&field)[N], const std::string& text) {
    if constexpr (sizeof(Char) == 1) {
        const size_t length = std::min(text.size(), N - 1);
        std::memcpy(field, text.data(), length);
    } else {
        const std::u16string wide = Utf8ToUtf16(text);
        const size_t length = std::min(wide.size(), N - 1);
        // Copies UTF-16 units byte for byte, so Char must be two bytes wide in this branch.
        std::memcpy(field, wide.data(), length * sizeof(Char));
    }
}

// The snapshot's next process for an entry of its kind, the entry cleared; null with the error set.
template <class Entry>
const MachineProcess* NextOf(HANDLE snapshot, Entry* entry, bool first, bool modules) {
    const auto object = LookupHandleAs<SnapshotObject>(snapshot);
    // A process call on a module snapshot, or the reverse, is refused as a bad handle, because the
    // two kinds hold different lists.
    if (object == nullptr || object->Modules() != modules) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The caller must set dwSize before the call. The check precedes Take, so a refused call does
    // not skip an entry.
    if (entry == nullptr || entry->dwSize < sizeof(Entry)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const MachineProcess* process = object->Take(first);
    if (process == nullptr) {
        // This error tells the caller that the list has ended, as opposed to a failure. The entry
        // is left untouched.
        SetLastError(ERROR_NO_MORE_FILES);
        return nullptr;
    }
    // Zeroing gives unfilled fields a defined value and supplies the terminators CopyText relies
    // on. It also wipes dwSize, which is put back so that the same entry can go straight into the
    // Next call.
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = sizeof(Entry);
    return process;
}

template <class Entry>
BOOL FillModule(HANDLE snapshot, Entry* entry, bool first) {
    const MachineProcess* process = NextOf(snapshot, entry, first, true);
    if (process == nullptr) return FALSE;
    entry->th32ModuleID = 1;
    entry->th32ProcessID = process->pid;
    entry->GlblcntUsage = 0xFFFF;
    entry->ProccntUsage = 0xFFFF;
    // Image paths use backslashes here: C:\apps\tool.exe gives the module name tool.exe, and a
    // path without one is used whole.
    const size_t slash = process->imagePath.find_last_of('\\');
    CopyText(entry->szModule, slash == std::string::npos ? process->imagePath : process->imagePath.substr(slash + 1));
    CopyText(entry->szExePath, process->imagePath);
    return TRUE;
}

// A file that cannot be opened gives an empty string, which callers take as no data.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string LinkTarget(const std::string& path) {
    char target[4096];
    // readlink writes no terminator, so the string is built from the returned length. Failure (-1)
    // gives an empty string.
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// Parent and thread count from /proc/<pid>/stat (fields 4 and 20).
void ReadStat(DWORD pid, MachineProcess& process) {
    const std::string text = FirstLine("/proc/" + std::to_string(pid) + "/stat");
    // The command name in field 2 stands in parentheses and may itself hold spaces or ')', so the
    // last ')' is the one that ends it. From "42 (a) b) S 7 ..." the text after it starts at "S",
    // which is field 3, and the parent in field 4 is 7.
    const auto close = text.rfind(')');
    // Protects substr, which throws when its start lies beyond the end. On return the process
    // keeps its default parent and thread count.
    if (close == std::string::npos || close + 2 > text.size()) {
        return;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Counting starts at 3 because the first two fields were cut off. A short line ends the loop
    // early and leaves the thread count as it was.
    for (int index = 3; index <= 20 && fields >> field; ++index) {
        if (index == 4) {
            process.parentPid = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
        } else if (index == 20) {
            process.threads = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
        }
    }
}

// A process of /proc as a snapshot lists it: the identity tables' name and image path when they know it,
// else its executable's (or its command name).
MachineProcess LinuxProcess(DWORD pid, const identity::ProcessRecord* record) {
    MachineProcess process;
    process.pid = pid;
    ReadStat(pid, process);
    // Only the name and path come from the record; the parent and thread count read above are
    // still those of the real process.
    if (record != nullptr) {
        process.name = record->name;
        process.imagePath = record->imagePath;
        return process;
    }
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string exe = LinkTarget(base + "/exe");
    // /usr/bin/sleep gives "sleep". If the link cannot be read, the command name is used and the
    // path stays empty. If neither can be read, the name is empty and callers drop the process.
    process.name = exe.empty() ? FirstLine(base + "/comm") : exe.substr(exe.rfind('/') + 1);
    process.imagePath = exe.empty() ? std::string() : Utf16ToUtf8(WindowsPathOf(exe));
    return process;
}

template <class Entry>
BOOL FillEntry(HANDLE snapshot, Entry* entry, bool first) {
    const MachineProcess* process = NextOf(snapshot, entry, first, false);
    if (process == nullptr) return FALSE;
    entry->th32ProcessID = process->pid;
    entry->cntThreads = process->threads;
    entry->th32ParentProcessID = process->parentPid;
    entry->pcPriClassBase = 8;
    CopyText(entry->szExeFile, process->name);
    return TRUE;
}

}  // namespace

namespace toolhelp {
void FailModuleSnapshots(DWORD error, int count) {
    ModuleFailures& failures = TheModuleFailures();
    std::lock_guard<std::mutex> guard(failures.lock);
    // Replaces whatever was left of an earlier request; a count of 0 cancels it.
    failures.error = error;
    failures.count = count;
}
}  // namespace toolhelp

std::optional<MachineProcess> MachineProcessOf(DWORD pid) {
    const std::optional<identity::ProcessRecord> record = identity::FindProcess(pid);
    if (facts::MachineProcessesReplaced()) {
        // FindProcess also answers for any process of /proc; only the tables' own ones are left.
        const std::vector<identity::ProcessRecord> known = identity::ListProcesses();
        if (std::none_of(known.begin(), known.end(), [&](const identity::ProcessRecord& k) { return k.pid == pid; })) {
            return std::nullopt;
        }
    }
    struct stat info {};
    // The real process wins over a simulated one with the same number, since the tables are the
    // fallback only when /proc has no such entry.
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0) {
        MachineProcess process = LinuxProcess(pid, record ? &*record : nullptr);
        // An empty name means the process could not be described, for example because it ended
        // after the stat call; it then counts as not found.
        if (!process.name.empty()) return process;
    } else if (record && identity::IsSimulatedPid(pid)) {
        return MachineProcess{pid, 0, 1, record->name, record->imagePath};
    }
    return std::nullopt;
}

std::vector<MachineProcess> MachineProcesses() {
    std::map<DWORD, identity::ProcessRecord> known;
    for (auto& record : identity::ListProcesses()) {
        // If the tables repeat a pid, emplace keeps the first record.
        known.emplace(record.pid, std::move(record));
    }
    const bool machineHidden = facts::MachineProcessesReplaced();
    // Ordered by pid, so the finished list is in ascending pid order whatever order /proc is read
    // in.
    std::map<DWORD, MachineProcess> out;
    if (DIR* dir = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
            // Keeps only names that are numbers throughout: "self" has no digits to parse, and
            // "12a" stops at the "a".
            if (end == entry->d_name || *end != '\0' || pid == 0) {
                continue;
            }
            const auto record = known.find(static_cast<DWORD>(pid));
            // When the machine's processes are replaced, real ones are listed only if the tables
            // name them.
            if (machineHidden && record == known.end()) {
                continue;
            }
            MachineProcess process = LinuxProcess(static_cast<DWORD>(pid), record != known.end() ? &record->second : nullptr);
            if (!process.name.empty()) {
                out.emplace(process.pid, std::move(process));
            }
        }
        ::closedir(dir);
    }
    for (const auto& [pid, record] : known) {
        // Adds simulated processes that /proc did not supply. A record with a real pid that is
        // missing from /proc is left out, as that process is no longer running.
        if (identity::IsSimulatedPid(pid) && out.count(pid) == 0) {
            out.emplace(pid, MachineProcess{pid, 0, 1, record.name, record.imagePath});
        }
    }
    std::vector<MachineProcess> list;
    list.reserve(out.size());
    for (auto& [pid, process] : out) {
        list.push_back(std::move(process));
    }
    return list;
}

}  // namespace standin

extern "C" {

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
    // The process flag is tested first: if both flags are set the result is a process snapshot,
    // and processId is not used.
    if ((flags & TH32CS_SNAPPROCESS) != 0) {
        return standin::InsertHandle(std::make_shared<standin::SnapshotObject>(standin::MachineProcesses(), false));
    }
    if ((flags & TH32CS_SNAPMODULE) != 0) {
        return standin::ModuleSnapshot(processId);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
}

BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry) {
    // The entry type selects the template instance, and with it narrow or wide text; `true`
    // rewinds the cursor.
    return standin::FillModule(snapshot, entry, true);
}

BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry) {
    return standin::FillModule(snapshot, entry, false);
}

BOOL Module32FirstW(HANDLE snapshot, MODULEENTRY32W* entry) {
    return standin::FillModule(snapshot, entry, true);
}

BOOL Module32NextW(HANDLE snapshot, MODULEENTRY32W* entry) {
    return standin::FillModule(snapshot, entry, false);
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
    return standin::FillEntry(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
    return standin::FillEntry(snapshot, entry, false);
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
    return standin::FillEntry(snapshot, entry, true);
}

BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
    return standin::FillEntry(snapshot, entry, false);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    DWORD pid = 0;
    ACCESS_MASK access = 0;
    if (!standin::ResolveProcessHandle(process, pid, access)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The right is taken from the handle, so a process opened without PROCESS_TERMINATE cannot be
    // ended through it, whoever the caller is.
    if ((access & PROCESS_TERMINATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (pid == static_cast<DWORD>(::getpid())) {
        // Ends the process at once, without atexit handlers or static destructors. Linux passes on
        // only the low eight bits of the code, so 259 is seen by the parent as 3.
        std::_Exit(static_cast<int>(exitCode));
    }
    // Must come before the kill below: a simulated pid has no kernel process behind it, so ending
    // it means removing its record.
    if (standin::identity::IsSimulatedPid(pid)) {
        if (!standin::identity::control::RemoveProcess(pid)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    }
    // SIGKILL carries no exit code, so exitCode has no effect for another real process. Success
    // means the signal was sent, not that the process is already gone.
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
