/*
 * Checks a launch request, enters a simulated process for the session's user and records the
 * launch for LaunchedProcesses. The record and a forced result set by FailProcessLaunch share one
 * process-wide object and mutex. CreateProcessInSession locks it twice, once to look for a forced
 * result and once to add the record, and holds no lock while it works with the identity tables.
 */
#include "platform/suite/utilsdll/process_launch.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/suite/utilsdll/msgpipe_control.h"
#include "platform/win32/identity.h"
#include "platform/win32/identity_control.h"
#include "platform/win32/process.h"
#include "platform/win32/recent_records.h"
#include "platform/win32/unicode.h"

namespace standin::utilsdll {
namespace {

size_t LaunchBytes(const LaunchedProcess& launch) { return TextBytes(launch.commandLine); }

struct Launches {
    std::mutex mutex;
    RecentRecords<LaunchedProcess> launched{LaunchBytes};  // guarded by mutex
    std::optional<int> failure;                            // guarded by mutex
};

Launches& TheLaunches() {
    // Allocated on first use and not deleted, so a launch made while static objects are being
    // destroyed still finds a valid mutex.
    static auto* launches = new Launches();
    return *launches;
}

// The program of a command line: its first word, or the quoted text it starts with.
std::u16string ProgramOf(std::u16string_view commandLine) {
    size_t start = commandLine.find_first_not_of(u' ');
    if (start == std::u16string_view::npos) return {};
    if (commandLine[start] == u'"') {
        size_t end = commandLine.find(u'"', start + 1);
        // Both quotes are dropped: in "C:\a b.exe" -x the quotes stand at 0 and 11, so 10
        // characters are taken from index 1. Without a closing quote the rest of the line is the
        // program.
        return std::u16string(commandLine.substr(start + 1, end == std::u16string_view::npos ? end : end - start - 1));
    }
    size_t end = commandLine.find(u' ', start);
    return std::u16string(commandLine.substr(start, end == std::u16string_view::npos ? end : end - start));
}

int Fail(int result, DWORD error) {
    SetLastError(error);
    return result;
}

}  // namespace

std::vector<LaunchedProcess> LaunchedProcesses() {
    std::lock_guard<std::mutex> lock(TheLaunches().mutex);
    return TheLaunches().launched.Snapshot();
}

void ClearLaunchedProcesses() {
    std::lock_guard<std::mutex> lock(TheLaunches().mutex);
    TheLaunches().launched.Clear();
}

// The result stays in force for every later launch until it is set again; an empty optional
// restores normal handling. ClearLaunchedProcesses does not reset it.
void FailProcessLaunch(std::optional<int> result) {
    std::lock_guard<std::mutex> lock(TheLaunches().mutex);
    TheLaunches().failure = result;
}

}  // namespace standin::utilsdll

extern "C" int CreateProcessInSession(DWORD sessionId, const WCHAR* commandLine, HANDLE* process) {
    using namespace standin;
    // Cleared before the checks, so that every failure leaves the caller with a null handle.
    if (process != nullptr) *process = nullptr;
    {
        std::lock_guard<std::mutex> lock(utilsdll::TheLaunches().mutex);
        // A forced result comes before argument checks, so even a null command line gets it, and
        // nothing is recorded.
        if (utilsdll::TheLaunches().failure) return utilsdll::Fail(*utilsdll::TheLaunches().failure, ERROR_GEN_FAILURE);
    }
    if (commandLine == nullptr) return utilsdll::Fail(-1, ERROR_INVALID_PARAMETER);
    std::u16string program = utilsdll::ProgramOf(commandLine);
    if (program.empty()) return utilsdll::Fail(-1, ERROR_INVALID_PARAMETER);
    std::optional<identity::SessionRecord> session = identity::FindSession(sessionId);
    if (!session) return utilsdll::Fail(-1, ERROR_INVALID_PARAMETER);
    if (session->userSid.empty()) return utilsdll::Fail(-2, ERROR_NO_TOKEN);
    std::string imagePath = Utf16ToUtf8(program);
    // The name is what follows the last backslash: C:\bin\a.exe gives a.exe, and a bare a.exe
    // stays whole.
    std::string name = imagePath.substr(imagePath.find_last_of('\\') == std::string::npos ? 0 : imagePath.find_last_of('\\') + 1);
    DWORD pid = identity::control::AddProcess(name, imagePath, sessionId, session->userSid);
    if (pid == 0) return utilsdll::Fail(-3, ERROR_GEN_FAILURE);
    if (process != nullptr) *process = InsertHandle(std::make_shared<ProcessObject>(pid, PROCESS_ALL_ACCESS));
    {
        std::lock_guard<std::mutex> lock(utilsdll::TheLaunches().mutex);
        // Added only once the process exists, so failed launches leave no record.
        utilsdll::TheLaunches().launched.Add({sessionId, commandLine, pid});
    }
    SetLastError(ERROR_SUCCESS);
    return 0;
}
