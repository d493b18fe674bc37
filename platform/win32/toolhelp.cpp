#include "platform/win32/toolhelp.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/unicode.h"

namespace standin {
namespace {

class SnapshotObject : public KernelObject {
public:
    explicit SnapshotObject(std::vector<MachineProcess> processes) : processes_(std::move(processes)) {}
    const char* KindName() const override { return "snapshot"; }
    // The entry at the cursor, moving it on; null at the end.
    const MachineProcess* Take(bool first) {
        if (first) {
            next_ = 0;
        }
        return next_ < processes_.size() ? &processes_[next_++] : nullptr;
    }

private:
    const std::vector<MachineProcess> processes_;
    size_t next_ = 0;
};

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string LinkTarget(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// Parent and thread count from /proc/<pid>/stat (fields 4 and 20).
void ReadStat(DWORD pid, MachineProcess& process) {
    const std::string text = FirstLine("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) {
        return;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 20 && fields >> field; ++index) {
        if (index == 4) {
            process.parentPid = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
        } else if (index == 20) {
            process.threads = static_cast<DWORD>(std::strtoul(field.c_str(), nullptr, 10));
        }
    }
}

template <class Entry>
BOOL FillEntry(HANDLE snapshot, Entry* entry, bool first) {
    const auto object = LookupHandleAs<SnapshotObject>(snapshot);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (entry == nullptr || entry->dwSize < sizeof(Entry)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const MachineProcess* process = object->Take(first);
    if (process == nullptr) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = sizeof(Entry);
    entry->th32ProcessID = process->pid;
    entry->cntThreads = process->threads;
    entry->th32ParentProcessID = process->parentPid;
    entry->pcPriClassBase = 8;
    if constexpr (sizeof(entry->szExeFile[0]) == 1) {
        const size_t length = std::min(process->name.size(), sizeof entry->szExeFile - 1);
        std::memcpy(entry->szExeFile, process->name.data(), length);
    } else {
        const std::u16string wide = Utf8ToUtf16(process->name);
        const size_t length = std::min(wide.size(), std::size(entry->szExeFile) - 1);
        std::memcpy(entry->szExeFile, wide.data(), length * sizeof(WCHAR));
    }
    return TRUE;
}

}  // namespace

std::vector<MachineProcess> MachineProcesses() {
    std::map<DWORD, identity::ProcessRecord> known;
    for (auto& record : identity::ListProcesses()) {
        known.emplace(record.pid, std::move(record));
    }
    std::map<DWORD, MachineProcess> out;
    if (DIR* dir = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || pid == 0) {
                continue;
            }
            MachineProcess process;
            process.pid = static_cast<DWORD>(pid);
            ReadStat(process.pid, process);
            const std::string base = "/proc/" + std::to_string(pid);
            const auto record = known.find(process.pid);
            if (record != known.end()) {
                process.name = record->second.name;
                process.imagePath = record->second.imagePath;
            } else {
                const std::string exe = LinkTarget(base + "/exe");
                process.name = exe.empty() ? FirstLine(base + "/comm") : exe.substr(exe.rfind('/') + 1);
                process.imagePath = exe.empty() ? std::string() : Utf16ToUtf8(WindowsPathOf(exe));
            }
            if (!process.name.empty()) {
                out.emplace(process.pid, std::move(process));
            }
        }
        ::closedir(dir);
    }
    for (const auto& [pid, record] : known) {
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

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if ((flags & TH32CS_SNAPPROCESS) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return standin::InsertHandle(std::make_shared<standin::SnapshotObject>(standin::MachineProcesses()));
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
    if ((access & PROCESS_TERMINATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (pid == static_cast<DWORD>(::getpid())) {
        std::_Exit(static_cast<int>(exitCode));
    }
    if (standin::identity::IsSimulatedPid(pid)) {
        if (!standin::identity::control::RemoveProcess(pid)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    }
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
