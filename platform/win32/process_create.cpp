/*
 * Starts programs for CreateProcessW and keeps a record of the calls. CreateProcessW copies its
 * arguments into a CreatedProcess, lets Start split the command line, map the paths and spawn, and
 * records the outcome before it looks at the error, so failed calls are recorded as well. The
 * records share one process-wide window, and adding, reading and clearing all take its lock.
 */
#include "platform/win32/process_create.h"

#include <sys/wait.h>

#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/paths.h"
#include "platform/win32/process.h"
#include "platform/win32/process_spawn.h"
#include "platform/win32/recent_records.h"
#include "platform/win32/service_process.h"
#include "platform/win32/unicode.h"

namespace {

// Backs the hThread handle. It has no state and refers to no real thread; it gives the caller
// something to close.
class StartedThread : public standin::KernelObject {
public:
    const char* KindName() const override { return "thread"; }
};

// The footprint RecentRecords charges for a call: a command line of 10 characters and a directory
// of 5 count as 30 bytes, two for each UTF-16 unit.
size_t CallBytes(const standin::process_control::CreatedProcess& call) {
    return standin::TextBytes(call.commandLine) + standin::TextBytes(call.currentDirectory);
}

// RecentRecords does no locking itself, so the window is kept together with the mutex that guards
// it.
struct Records {
    std::mutex lock;
    standin::RecentRecords<standin::process_control::CreatedProcess> calls{CallBytes};  // guarded by lock
};

// Created on first use and never deleted, so it stays usable while static objects are destroyed at
// exit.
Records& AllRecords() {
    static Records* records = new Records;
    return *records;
}

void Record(standin::process_control::CreatedProcess call) {
    Records& records = AllRecords();
    std::lock_guard<std::mutex> guard(records.lock);
    records.calls.Add(std::move(call));
}

// Returns a Windows error code; `pid` is meaningful only with ERROR_SUCCESS.
DWORD Start(LPCWSTR applicationName, const std::u16string& commandLine, DWORD creationFlags,
            LPCWSTR currentDirectory, pid_t& pid) {
    std::u16string program;
    std::vector<std::u16string> arguments;
    if (applicationName != nullptr) {
        program = applicationName;
        std::u16string ignored;
        // The command line still begins with a program token when the application name is given.
        // The predicate accepts any candidate, so that token lands in `ignored` and only what
        // follows becomes arguments: "app.exe -x" leaves "-x".
        standin::services::SplitCommandLine(commandLine, [](const std::u16string&) { return true; }, ignored,
                                            arguments);
        if (!standin::ProgramFileExists(program)) return ERROR_FILE_NOT_FOUND;
    } else if (!standin::services::SplitCommandLine(commandLine, standin::ProgramFileExists, program, arguments)) {
        return ERROR_FILE_NOT_FOUND;
    }
    std::string linuxProgram;
    if (standin::MapWindowsPath(program, linuxProgram) != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
    std::string directory;
    // Without a directory the string stays empty, which tells SpawnProgram to leave the working
    // directory alone.
    if (currentDirectory != nullptr && standin::MapWindowsPath(currentDirectory, directory) != ERROR_SUCCESS) {
        return ERROR_DIRECTORY;
    }
    // The child sees the Windows form of its path as argv[0], while the file executed is
    // `linuxProgram`.
    std::vector<std::string> argv{standin::Utf16ToUtf8(program)};
    for (const auto& argument : arguments) argv.push_back(standin::Utf16ToUtf8(argument));
    return standin::SpawnProgram(linuxProgram, argv, directory, (creationFlags & DETACHED_PROCESS) != 0, pid);
}

}  // namespace

extern "C" BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                               LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID, LPCWSTR currentDirectory,
                               LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
    standin::process_control::CreatedProcess call;
    if (commandLine != nullptr) call.commandLine = commandLine;
    if (currentDirectory != nullptr) call.currentDirectory = currentDirectory;
    call.creationFlags = creationFlags;
    pid_t pid = 0;
    // Stays the result when the check below rejects the arguments, so Start is not run and the
    // recorded pid is 0.
    DWORD error = ERROR_INVALID_PARAMETER;
    if (startupInfo != nullptr && processInformation != nullptr && (applicationName != nullptr || commandLine != nullptr)) {
        error = Start(applicationName, call.commandLine, creationFlags, currentDirectory, pid);
    }
    call.error = error;
    call.pid = static_cast<DWORD>(pid);
    Record(call);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // A detached program outlives us or not as it likes; waiting for it here only keeps it from lingering
    // as a zombie once it ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    // The creator gets full access without the owner check OpenProcess makes.
    processInformation->hProcess =
        standin::InsertHandle(std::make_shared<standin::ProcessObject>(static_cast<DWORD>(pid), PROCESS_ALL_ACCESS));
    processInformation->hThread = standin::InsertHandle(std::make_shared<StartedThread>());
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = 0;
    return TRUE;
}

namespace standin::process_control {

// Returns copies, so the caller can read them without the lock while other threads go on
// recording.
std::vector<CreatedProcess> CreatedProcesses() {
    Records& records = AllRecords();
    std::lock_guard<std::mutex> guard(records.lock);
    return records.calls.Snapshot();
}

void ClearCreatedProcesses() {
    Records& records = AllRecords();
    std::lock_guard<std::mutex> guard(records.lock);
    records.calls.Clear();
}

}  // namespace standin::process_control
