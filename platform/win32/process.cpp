/*
 * Resolves process handles and ids to records in the identity tables and answers the Windows
 * process, session and folder queries from them. OpenProcess compares the caller with the owner
 * once and keeps the requested rights in a ProcessObject; later queries test those stored rights
 * through QueriedProcess and look the process up again by its id. The helpers in the namespace
 * report failure by their return value, and the exported functions turn that into the last error.
 */
#include "platform/win32/process.h"

#include <unistd.h>

#include "platform/win32/unicode.h"

namespace standin {
namespace {

// The calling thread may open a process of `owner` when it is that user, an administrator or the system.
bool MayOpen(const std::string& owner) {
    std::string caller = identity::ThreadSid();
    return caller == owner || identity::IsAdministrator(caller);
}

// On success returns the length without the terminator; otherwise writes nothing and returns the
// size needed with it. A 10-character text is copied into a buffer of 11 and gives 10, while a
// buffer of 10 gives 11, so a result above `size` means it did not fit.
UINT CopyOut(const std::u16string& text, LPWSTR buffer, UINT size) {
    if (buffer == nullptr || size <= text.size()) return static_cast<UINT>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return static_cast<UINT>(text.size());
}

}  // namespace

bool ResolveProcessHandle(HANDLE process, DWORD& pid, ACCESS_MASK& access) {
    // The pseudo-handle is answered before the handle lookup and carries full access, so the
    // rights checks made on it afterwards pass.
    if (process == CurrentProcessPseudoHandle()) {
        pid = static_cast<DWORD>(getpid());
        access = PROCESS_ALL_ACCESS;
        return true;
    }
    std::shared_ptr<ProcessObject> object = LookupHandleAs<ProcessObject>(process);
    if (!object) return false;
    pid = object->Pid();
    access = object->Access();
    return true;
}

DWORD QueriedProcess(HANDLE process, identity::ProcessRecord& out) {
    DWORD pid = 0;
    ACCESS_MASK access = 0;
    if (!ResolveProcessHandle(process, pid, access)) return ERROR_INVALID_HANDLE;
    // Either query right is enough; the test fails only when both bits are missing.
    if ((access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) == 0) return ERROR_ACCESS_DENIED;
    // The handle holds just the id, so a process that ended after it was opened is noticed here.
    std::optional<identity::ProcessRecord> record = identity::FindProcess(pid);
    if (!record) return ERROR_INVALID_PARAMETER;
    out = std::move(*record);
    return ERROR_SUCCESS;
}

}  // namespace standin

extern "C" HANDLE OpenProcess(DWORD desiredAccess, BOOL /*inheritHandle*/, DWORD processId) {
    std::optional<standin::identity::ProcessRecord> process = standin::identity::FindProcess(processId);
    if (!process) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!standin::MayOpen(process->userSid)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The requested rights are stored unchanged and are what ResolveProcessHandle reports later.
    return standin::InsertHandle(std::make_shared<standin::ProcessObject>(processId, desiredAccess));
}

extern "C" BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId) {
    if (sessionId == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<standin::identity::ProcessRecord> process = standin::identity::FindProcess(processId);
    if (!process) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *sessionId = process->session;
    return TRUE;
}

extern "C" DWORD WTSGetActiveConsoleSessionId() { return standin::identity::ConsoleSessionId(); }

extern "C" BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size) {
    standin::identity::ProcessRecord record;
    DWORD error = standin::QueriedProcess(process, record);
    // Each check runs only while no error is set, so the first failure is the one reported, and
    // `*size` is read further down only once `size` is known not to be null.
    if (error == ERROR_SUCCESS && (exeName == nullptr || size == nullptr || flags != 0)) error = ERROR_INVALID_PARAMETER;
    // What Windows answers for a process whose image it cannot read.
    if (error == ERROR_SUCCESS && record.imagePath.empty()) error = ERROR_ACCESS_DENIED;
    std::u16string path = standin::Utf8ToUtf16(record.imagePath);
    // Equality fails too, because the terminator needs a place: a path of 20 characters needs a
    // size of 21, and 20 is reported back on success.
    if (error == ERROR_SUCCESS && *size <= path.size()) error = ERROR_INSUFFICIENT_BUFFER;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    path.copy(exeName, path.size());
    exeName[path.size()] = u'\0';
    *size = static_cast<DWORD>(path.size());
    return TRUE;
}

extern "C" UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    return standin::CopyOut(standin::Utf8ToUtf16(standin::identity::SystemRoot()), buffer, size);
}

extern "C" UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }
